#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace kelvane::platform {

// Whole files and names that are taken only once: reading a file, replacing
// one so that no reader sees a part, creating a file that must be new, and
// renaming without replacing. Failures come back as errno codes.

// The whole file into `out`; a missing file gives
// std::errc::no_such_file_or_directory.
std::error_code read_whole_file(const std::filesystem::path& path, std::string& out);

// Replaces `target` with `content` so that readers see either the old or the
// new file, never a part: a temporary file in the same folder is written,
// flushed (fsync) and renamed over the target, and the folder is flushed. A
// symbolic link is followed (the link stays); an existing target keeps its
// mode and owner; a new one gets exactly `create_mode`. On failure the target
// is unchanged and the temporary file is gone.
std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view content,
                                      unsigned create_mode);

// Where the writes to a new file go.
enum class NewFileWrites {
  kFromStart,  // at the file offset, as usual
  kAppend,     // always at the end (O_APPEND), for files that others append to as well
};

// Creates `path` as a new empty file with `mode` (less the umask) and opens it
// for writing into `out`. Never opens what exists: a taken name gives
// std::errc::file_exists, also when it is a symbolic link (dangling or not),
// so of callers racing for one name exactly one gets it.
std::error_code create_new_file(const std::filesystem::path& path, unsigned mode,
                                NewFileWrites writes, UniqueFd* out);

// Renames `from` to `to` unless `to` exists; then std::errc::file_exists and
// both names stay as they were. Both must be on one file system. Uses
// renameat2(RENAME_NOREPLACE); where the file system lacks it, `to` is made a
// hard link of `from` and then `from` is removed, so for a moment both names
// show the file (should that removal fail, both stay, and the rename counts
// as done).
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

}  // namespace kelvane::platform
