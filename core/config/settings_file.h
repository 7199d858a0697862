#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/config/settings.h"

namespace kelvane::platform {
class IniFile;
class SecretBox;
}  // namespace kelvane::platform

namespace kelvane::core {

// What system.ini holds: the settings and the three lists kept under their locks.
struct LoadedSettings {
  Settings settings;
  std::vector<std::string> RecordDirs;
  std::vector<std::string> FindDirs;
  std::vector<std::string> ForbiddenNumbers;
};

// Reads every key with its default, correction and clamp; never writes. The
// connection passwords are decrypted with `secrets`; a protected value that
// does not decrypt loads as empty, so that it is never sent.
LoadedSettings ReadSettings(const platform::IniFile& ini, platform::SecretBox& secrets);

// The lines of the mail template file; empty when the file is missing.
std::vector<std::string> ReadMailTemplate(const std::filesystem::path& file);

// The keys that change at run time outside the settings dialog.
std::error_code WriteExitSettings(platform::IniFile& ini, const Settings& settings,
                                  int current_sequence);

// [AutoSeatingInfo] with the key names that ReadSettings reads.
std::error_code WriteAutoSeating(platform::IniFile& ini, const AAutoSeatingParams& params);

// Replaces passwords found in clear: the connection passwords by their
// protected form, the local operator passwords by their hash. A value that
// cannot be protected (no key) stays as it is and the error is returned.
std::error_code ProtectClearPasswords(platform::IniFile& ini, platform::SecretBox& secrets,
                                      int hash_iterations);

// Writes a connection password in its stored form: "" stays "", anything else
// is protected. Nothing is written when no key is available.
std::error_code WriteProtectedPassword(platform::IniFile& ini, platform::SecretBox& secrets,
                                       std::string_view section, std::string_view key,
                                       std::string_view clear);

}  // namespace kelvane::core
