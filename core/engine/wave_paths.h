#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/channel_table.h"

namespace kelvane::core {

class CoreState;

// A piece of a file name built from data (line name, numbers): every '/',
// '\', control character and leading '.' becomes '_'.
std::string SafeFileNamePart(std::string_view text);

// `stem` + `ext` with "_t" and a number inserted before `ext` when needed.
// The n-th candidate: n = 0 is the plain name, the next 50 are "_t0".."_t49"
// in random order, then "_t50", "_t51", ... in turn.
class FreeNameCandidates {
 public:
  FreeNameCandidates(std::string stem, std::string ext);
  std::string Next();

 private:
  std::string stem_;
  std::string ext_;
  int drawn_ = -1;
  std::array<int, 50> order_;
};

// Creates a new empty file under `folder` named `stem` + `ext`, or the first
// free "_t" name; the file name taken, or empty when none could be created.
std::optional<std::string> CreateFreshFile(const std::filesystem::path& folder,
                                           std::string_view stem, std::string_view ext);

// Renames `from` to `stem` + `ext` in the same folder, never replacing a
// file: a name that exists gets the "_t" rule. The new file name, or empty
// when the rename failed.
std::optional<std::string> RenameKeepingOthers(const std::filesystem::path& from,
                                               std::string_view stem, std::string_view ext);

// The full path of a recording stored as `relative` (a path below a
// recording or search folder), or '' when none is found. Absolute paths and
// paths with a ".." part are refused; a result must be a regular file that
// stays inside the folder it was joined to. Any thread.
std::string ResolveWaveFilePath(CoreState& state, std::string_view relative, int mode,
                                DateTime now);

// Rebuilds the first-level subfolders of the two extra search roots.
void ScanExtraSearchFolders(CoreState& state);

}  // namespace kelvane::core
