/*
 * Judges entered ports, folders and numbers without storing anything. ParsePort rests on
 * IsDigitsOnly. FindSharedFileSystem asks a replaceable probe, by default FileSystemOf, for each
 * folder's device, so its comparison can run without a disk.
 */
#include "core/config/settings_checks.h"

#include <algorithm>

#include <sys/stat.h>

#include "core/config/time_texts.h"
#include "platform/tcp_socket.h"

namespace kelvane::core {

std::optional<int> ParsePort(std::string_view text) {
  const std::string_view digits = TrimText(text);
  // Five digits keep the value at 99999 at most, so the int cannot overflow; leading zeros count,
  // so "00080" gives 80 but "000080" is refused.
  if (!IsDigitsOnly(digits) || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits)
    port = port * 10 + (c - '0');
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool IsDigitsOnly(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> FileSystemOf(const std::filesystem::path& folder) {
  std::filesystem::path path = folder;
  if (path.empty()) return std::nullopt;
  // A folder that is still to be created goes where its parent is.
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return static_cast<std::uint64_t>(st.st_dev);
    std::filesystem::path parent = path.parent_path();
    // Ends the climb at the root, which is its own parent, and at a relative path's first part,
    // whose parent is empty.
    if (parent.empty() || parent == path) return std::nullopt;
    path = std::move(parent);
  }
}

std::optional<std::pair<std::size_t, std::size_t>> FindSharedFileSystem(
    const std::vector<std::string>& folders, const FileSystemProbe& probe) {
  std::vector<std::optional<std::uint64_t>> devices;
  devices.reserve(folders.size());
  for (const std::string& folder : folders)
    devices.push_back(probe(std::filesystem::path(std::string(TrimText(folder)))));
  // Devices 7, none, 9, 7 give (0, 3); an unknown device is skipped on either side.
  for (std::size_t i = 1; i < devices.size(); ++i) {
    if (!devices[i]) continue;
    for (std::size_t j = 0; j < i; ++j)
      if (devices[j] && *devices[j] == *devices[i]) return std::make_pair(j, i);
  }
  return std::nullopt;
}

std::error_code TryBindTcpPort(int port) {
  // Checked before the cast below, which would turn 65536 into 0, a request for any free port.
  if (port < 1 || port > 65535) return std::make_error_code(std::errc::invalid_argument);
  platform::TcpListener trial;
  return trial.listen({0, static_cast<std::uint16_t>(port)}, 1);
}

bool ContainsNumber(const std::vector<std::string>& list, std::string_view number) {
  return std::find(list.begin(), list.end(), number) != list.end();
}

}  // namespace kelvane::core
