#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvane::platform::detail {

// The whole file; a missing file gives std::errc::no_such_file_or_directory.
std::error_code read_whole_file(const std::filesystem::path& path, std::string& out);

// Replaces `target` with `content` so that readers see either the old or the
// new file, never a part: a temporary file in the same folder is written,
// flushed and renamed over the target. A symbolic link is followed (the link
// stays); an existing target keeps its mode and owner; a new one gets
// exactly `create_mode`. On failure the target is unchanged.
std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view content,
                                      unsigned create_mode);

}  // namespace kelvane::platform::detail
