#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/devices/device_list.h"

namespace kelvane::platform {
class SecretBox;
}

namespace kelvane::core {

// What the device list keeps in "tavo.ini": the PC side ([LocalIP]), the
// connection mode and the boxes ([Network]).
struct DeviceListFile {
  std::string local_ip;
  std::string local_port = std::to_string(TAVO_DEFAULT_LOCAL_PORT);  // as typed
  int conn_mode = kConnModePcConnects;
  std::vector<DeviceListRow> rows;

  bool operator==(const DeviceListFile&) const = default;
};

// Reads the file as the device library does (its defaults and limits), so
// that writing it back changes nothing the library uses. A missing file
// reads as no boxes. Protected passwords are decrypted with `secrets`; any
// other value is the password itself.
DeviceListFile ReadDeviceList(const std::filesystem::path& tavo_ini, platform::SecretBox& secrets);

// Writes the list into the file in one rewrite that keeps every other
// section and key (the file is created with mode 0600 when missing).
// Passwords are stored protected. The keys of boxes beyond the list and the
// channel types beyond a box's channel count are removed. On failure nothing
// is written.
std::error_code WriteDeviceList(const std::filesystem::path& tavo_ini, const DeviceListFile& list,
                                platform::SecretBox& secrets);

// The comment of box number `n` (from 1): [Network] Comment<n>, every
// other line kept (the file is created with mode 0600 when missing).
std::error_code WriteBoxComment(const std::filesystem::path& tavo_ini, int n,
                                std::string_view comment);

}  // namespace kelvane::core
