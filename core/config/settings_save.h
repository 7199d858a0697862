#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/config/settings.h"
#include "platform/ini_file.h"

namespace kelvane::platform {
class SecretBox;
}

namespace kelvane::core {

// What the settings dialog holds when OK is pressed: every setting it shows
// in `values` (the others as the current settings have them; passwords in
// clear), the lists that were edited, and what else decides the save.
struct SettingsEdit {
  Settings values;
  std::optional<std::vector<std::string>> RecordDirs;
  std::optional<std::vector<std::string>> FindDirs;
  std::optional<std::vector<std::string>> ForbiddenNumbers;
  // The web tab is shown (the web feature is on); only then are the web
  // keys saved and the web server switched.
  bool web_tab_present = true;
  // values.MailTemplateLines goes to the mail template file.
  bool mail_body_edited = false;
};

// What one save writes and applies. The keys of system.ini are written by
// one rewrite of the file; the sections rebuilt from a list lose every key
// the plan does not write.
struct SettingsWritePlan {
  std::vector<platform::IniFile::Entry> entries;
  std::vector<std::size_t> password_entries;  // entries stored protected
  std::vector<std::string> rebuilt_sections;
  // The settings in memory after the save, and the lists that were edited.
  Settings settings;
  std::optional<std::vector<std::string>> RecordDirs;
  std::optional<std::vector<std::string>> FindDirs;
  std::optional<std::vector<std::string>> ForbiddenNumbers;
  bool udp_server_changed = false;
  bool tcp_server_changed = false;
  bool web_enable_changed = false;
  bool web_port_changed = false;
  // The port the web server is to listen on anew; it must be free before
  // anything is written.
  std::optional<int> web_port_to_bind;
  bool search_roots_changed = false;
  // The last-backup date was emptied: every record's backup flag is cleared.
  bool backup_flags_cleared = false;
  bool mail_template_changed = false;
};

// Which keys the save writes: some on every save, most only when the value
// differs from `current`, the list sections when their list was edited.
// Addresses and subjects lose their control characters, other texts their
// line breaks (an ini value is one line).
SettingsWritePlan PlanSettingsWrite(const Settings& current, const SettingsEdit& edit);

// Writes the plan's keys (the passwords protected first; without a key
// nothing at all is written), then removes the other keys of the rebuilt
// sections. Returns the first error.
std::error_code WriteSettingsPlan(platform::IniFile& ini, platform::SecretBox& secrets,
                                  const SettingsWritePlan& plan);

// Replaces the mail template file with `lines` (one per line, UTF-8).
std::error_code WriteMailTemplate(const std::filesystem::path& file,
                                  const std::vector<std::string>& lines);

}  // namespace kelvane::core
