#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavo_defaults.h"

namespace kelvane::core {

// The connection modes of the device list, as the index of its choice:
// "tavo.ini" [Network] ConnMode holds the index plus 1.
inline constexpr int kConnModePcConnects = 0;
inline constexpr int kConnModeBoxesConnect = 1;

// The box types of the device list: they decide the type of every channel.
inline constexpr int kBoardTypeRecording = 0;
inline constexpr int kBoardTypeMobile = 1;

// One recording box of "tavo.ini" [Network], with the library's defaults.
struct DeviceListRow {
  std::string address;
  int port = TAVO_DEFAULT_BOX_PORT;
  int channel_count = TAVO_DEFAULT_BOX_CHANNELS;
  std::string serial;
  std::string user = TAVO_DEFAULT_LOGIN;
  std::string password = TAVO_DEFAULT_LOGIN;  // in clear
  std::string comment;
  int board_type = kBoardTypeRecording;
  // A box read from the file and not replaced since keeps what the list
  // cannot show: the channel types as read, and a stored password that does
  // not decrypt here (written back as it stands).
  std::vector<int> kept_channel_types;
  std::optional<std::string> kept_protected_password;

  bool operator==(const DeviceListRow&) const = default;
};

// The list of boxes and its editing rules. Positions are 0-based; a box's
// number in the file is its position plus 1.
class DeviceList {
 public:
  DeviceList() = default;
  explicit DeviceList(std::vector<DeviceListRow> rows) : rows_(std::move(rows)) {}

  const std::vector<DeviceListRow>& Rows() const { return rows_; }
  int Count() const { return static_cast<int>(rows_.size()); }

  // The fields as a box of connection mode `conn_mode`: texts trimmed; the
  // PC connects by address, so the serial is dropped; a box that connects is
  // known by its serial, so the address is dropped. Empty when the field the
  // mode needs is empty.
  static std::optional<DeviceListRow> Prepared(DeviceListRow fields, int conn_mode);
  // Whether the fields hold enough to add a box in `conn_mode`: an address
  // of at least 7 characters (the shortest dotted address), or a serial.
  static bool CanAdd(const std::string& address, const std::string& serial, int conn_mode);

  // False when nothing changed.
  bool Add(const DeviceListRow& fields, int conn_mode);
  bool Replace(int index, const DeviceListRow& fields, int conn_mode);
  bool Remove(int index);
  // The box's new position; -1 when it cannot move.
  int MoveUp(int index);
  int MoveDown(int index);

 private:
  bool InRange(int index) const { return index >= 0 && index < Count(); }
  std::vector<DeviceListRow> rows_;
};

}  // namespace kelvane::core
