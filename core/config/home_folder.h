#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvane::core {

// Folders of Sorvic's home folder.
inline constexpr std::string_view kSystemFolder = "System";
inline constexpr std::string_view kDataFolder = "Data";
inline constexpr std::string_view kLogsFolder = "Logs";
inline constexpr std::string_view kRecLogsFolder = "RecLogs";
inline constexpr std::string_view kLangFolder = "Lang";
inline constexpr std::string_view kVocFolder = "Voc";
inline constexpr std::string_view kLibLogsFolder = "LibLogs";
// The mail template, in the System folder.
inline constexpr std::string_view kMailTemplateFile = "mailtemplate.txt";
// The device library's configuration in the home folder.
inline constexpr std::string_view kTavoIniFile = "tavo.ini";

// The home folder: `home_option` (the --home argument) when not empty, else
// $SORVIC_HOME, else $XDG_DATA_HOME/sorvic, else ~/.local/share/sorvic.
std::filesystem::path ResolveHomeFolder(std::string_view home_option);

// The value of a "--home DIR" or "--home=DIR" argument; empty when absent.
std::string HomeOption(int argc, const char* const* argv);

// Creates Data, System, Logs, LibLogs and RecLogs under `home` (with every
// missing level). On failure gives the text "Cannot create " and the path.
std::optional<std::string> CreateSystemFolders(const std::filesystem::path& home);

// Copies every file of the `resources` tree that the home folder lacks to the
// same place under `home`; files already there are kept as they are. Gives
// the first error; the other files are still copied.
std::error_code CopyMissingResources(const std::filesystem::path& resources,
                                     const std::filesystem::path& home);

}  // namespace kelvane::core
