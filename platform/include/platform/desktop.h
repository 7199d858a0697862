#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvane::platform {

// Start at logon: the XDG autostart file "sorvic.desktop" of the current
// user, in $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset).
std::filesystem::path autostart_file();
// Writes the file so that the session starts `program` (an absolute path)
// with "-logon".
std::error_code write_autostart(const std::filesystem::path& program);
// Removes the file; a missing file is no error.
std::error_code remove_autostart();
// The command line (the Exec value) of the file, empty when there is none or
// it is hidden.
std::optional<std::string> read_autostart();

// Opens an http or https URL, or an existing local file or folder, with the
// desktop's handler (xdg-open). Anything else is refused:
// std::errc::invalid_argument for another scheme or a control character,
// std::errc::no_such_file_or_directory for a path that does not exist. The
// handler is started as a separate process with an argument vector (never a
// shell) and not waited for; failing to start it is returned.
std::error_code open_with_desktop(std::string_view url_or_path);

// A new message in the user's mail program (xdg-email), with an optional
// attachment (an existing regular file), subject and body; no recipient.
struct MailDraft {
  std::string subject;
  std::string body;
  std::filesystem::path attachment;
};
std::error_code compose_mail(const MailDraft& draft);

}  // namespace kelvane::platform
