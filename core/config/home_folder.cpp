/*
 * Locates the program's home folder and fills it with what a start needs. The option value that
 * HomeOption reads is the first choice of ResolveHomeFolder, and the path found there is what the
 * other two functions take as `home`.
 */
#include "core/config/home_folder.h"

#include <cstdlib>
#include <system_error>

namespace kelvane::core {
namespace {

// A null from getenv cannot become a string, so unset and empty variables look alike to callers.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::filesystem::path ResolveHomeFolder(std::string_view home_option) {
  if (!home_option.empty()) return std::filesystem::path(home_option);
  if (std::string v = Env("SORVIC_HOME"); !v.empty()) return v;
  if (std::string v = Env("XDG_DATA_HOME"); !v.empty()) return std::filesystem::path(v) / "sorvic";
  return std::filesystem::path(Env("HOME")) / ".local" / "share" / "sorvic";
}

std::string HomeOption(int argc, const char* const* argv) {
  constexpr std::string_view kOption = "--home";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == kOption && i + 1 < argc && argv[i + 1]) return argv[i + 1];
    // The '=' check keeps longer options such as "--homepage=x" from matching; "--home=/srv/a"
    // gives "/srv/a".
    if (arg.size() > kOption.size() && arg.substr(0, kOption.size()) == kOption &&
        arg[kOption.size()] == '=') {
      return std::string(arg.substr(kOption.size() + 1));
    }
  }
  return {};
}

std::optional<std::string> CreateSystemFolders(const std::filesystem::path& home) {
  for (std::string_view name :
       {kDataFolder, kSystemFolder, kLogsFolder, kLibLogsFolder, kRecLogsFolder}) {
    const std::filesystem::path dir = home / name;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The folder's existence decides, not the error of the creation: a file of that name in its
    // place is a failure.
    if (!std::filesystem::is_directory(dir, ec)) return "Cannot create " + dir.string();
  }
  return std::nullopt;
}

std::error_code CopyMissingResources(const std::filesystem::path& resources,
                                     const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  std::error_code first;
  auto note = [&first](std::error_code ec) {
    if (ec && !first) first = ec;
  };
  // `ec` belongs to the walk and ends it when set, while `step` takes the errors of a single file,
  // which are noted without stopping the loop.
  std::error_code ec;
  fs::recursive_directory_iterator it(resources, ec);
  note(ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // With resources "/opt/r", the file "/opt/r/Lang/English.ini" goes to "Lang/English.ini" under
    // home.
    const fs::path target = home / fs::relative(it->path(), resources, ec);
    if (ec) break;
    std::error_code step;
    fs::create_directories(target.parent_path(), step);
    note(step);
    fs::copy_file(it->path(), target, fs::copy_options::skip_existing, step);
    note(step);
  }
  note(ec);
  return first;
}

}  // namespace kelvane::core
