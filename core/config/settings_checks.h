#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace kelvane::core {

// The checks the settings dialog runs on its values before anything is
// written; each is plain logic over the values and the file systems.

// A TCP or UDP port typed as text: 1..65535 after trimming, digits only.
// Empty, zero, too large or anything that is not all digits is no port.
std::optional<int> ParsePort(std::string_view text);

// True when `text` is not empty and holds only the digits 0..9.
bool IsDigitsOnly(std::string_view text);

// The file system a folder lies on (its st_dev); a folder that does not
// exist yet is placed by its nearest existing parent. Empty when nothing of
// the path exists.
using FileSystemProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
std::optional<std::uint64_t> FileSystemOf(const std::filesystem::path& folder);

// The first pair of folders (earlier, later index) that lie on one file
// system, comparing every folder with every one before it; empty when each
// folder has a file system of its own. Folders whose file system cannot be
// told are not compared.
std::optional<std::pair<std::size_t, std::size_t>> FindSharedFileSystem(
    const std::vector<std::string>& folders, const FileSystemProbe& probe = FileSystemOf);

// Whether a TCP server could listen on `port` of every IPv4 address now:
// binds a socket (as the web server does, with SO_REUSEADDR) and closes it.
// The error says why not.
std::error_code TryBindTcpPort(int port);

// True when `number` is in `list` as the same text (no trimming, no digit
// rules: "0123" and "123" differ).
bool ContainsNumber(const std::vector<std::string>& list, std::string_view number);

}  // namespace kelvane::core
