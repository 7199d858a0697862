/*
 * Finds names for new recordings and finds stored recordings again. New names come from
 * FreeNameCandidates, and the file system itself decides whether a name is free, both when
 * creating and when renaming. Lookups first vet the relative path and then try it under one folder
 * after another until TryFolder accepts a file. The folder lists are shared state, copied under
 * their locks, and the extra search subfolders are a cache that a lookup refreshes when it is
 * stale.
 */
#include "core/engine/wave_paths.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <random>
#include <system_error>
#include <vector>

#include "core/config/home_folder.h"
#include "core/config/time_span.h"
#include "core/state/core_state.h"
#include "platform/files.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

// The extra search folders are scanned again after this many seconds.
constexpr long long kExtraSearchRescanSeconds = 1200;
// Enough for any folder a recorder fills in one second.
constexpr int kMaxNameTries = 100000;

// One engine per thread, so drawing names needs no lock.
std::mt19937& Random() {
  thread_local std::mt19937 engine{std::random_device{}()};
  return engine;
}

std::string Slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Follows the stored relative path; empty when it is absolute or climbs.
std::optional<fs::path> SafeRelative(std::string_view relative) {
  // Backslashes are converted first so that "a\..\b" splits into parts and its ".." is seen on
  // platforms where '\' is an ordinary character.
  const std::string text = Slashes(relative);
  if (text.empty()) return std::nullopt;
  fs::path rel(text);
  // On Windows "C:x" and "/x" are not absolute, yet joining them would leave the folder, hence the
  // two further tests.
  if (rel.is_absolute() || rel.has_root_name() || text.front() == '/') return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  return rel;
}

// Compares whole path parts, so "/data/rec" does not contain "/data/rec2/a.wav" as a string prefix
// would suggest. Both paths must be canonical already.
bool Inside(const fs::path& folder, const fs::path& file) {
  auto f = folder.begin();
  auto p = file.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // trailing separator
    if (p == file.end() || *f != *p) return false;
  }
  return true;
}

// folder joined with rel when that is a regular file inside folder.
std::string TryFolder(std::string_view folder, const fs::path& rel) {
  if (folder.empty()) return {};
  const fs::path dir(Slashes(folder));
  const fs::path candidate = dir / rel;
  std::error_code ec;
  if (!fs::is_regular_file(candidate, ec)) return {};
  // Resolving links on both sides makes a link that leads out of the folder fail the Inside test.
  // The path returned is still the unresolved one.
  const fs::path real_dir = fs::canonical(dir, ec);
  if (ec) return {};
  const fs::path real_file = fs::canonical(candidate, ec);
  if (ec || !Inside(real_dir, real_file)) return {};
  return candidate.string();
}

// The search roots with their "..\" and ".\" beginnings made absolute.
std::string ResolveRoot(const fs::path& app_dir, std::string root) {
  root = Slashes(root);
  const std::string parent = app_dir.parent_path().string() + "/";
  // "./../" has to be handled before the plain "./" below. With the program in /opt/app, "..\rec"
  // becomes "/opt/rec" and ".\rec" becomes "/opt/app/rec".
  for (std::string_view head : {"../", "/../", "./../"}) {
    if (root.starts_with(head)) return parent + root.substr(head.size());
  }
  if (root.starts_with("./")) return app_dir.string() + root.substr(1);
  return root;
}

// Caller holds FindDirsLock.
void ScanExtraSearchFoldersLocked(CoreState& state) {
  // Cleared first, so a root that is now disabled or gone leaves no old subfolders behind.
  state.ExtraSearchSubdirs.clear();
  const auto settings = state.SystemSettings.get();
  const auto& roots = settings->NewSearchPathParams;
  const std::pair<bool, std::string> list[] = {{roots.NewPath1Enable, roots.NewPath1},
                                               {roots.NewPath2Enable, roots.NewPath2}};
  for (const auto& [enabled, raw] : list) {
    if (!enabled || raw.empty()) continue;
    const std::string root = ResolveRoot(state.AppDir, raw);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    std::vector<std::string> found;
    // An error in `ec` ends the walk and keeps what was found so far, while `type_ec` is separate
    // so that one unreadable entry is merely passed over.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_directory(type_ec)) found.push_back(root + "/" + it->path().filename().string());
    }
    // Directory order is unspecified; sorting makes the search order repeatable. Subfolders of the
    // first root stay ahead of the second's.
    std::sort(found.begin(), found.end());
    state.ExtraSearchSubdirs.insert(state.ExtraSearchSubdirs.end(), found.begin(), found.end());
  }
}

}  // namespace

std::string SafeFileNamePart(std::string_view text) {
  std::string out(text);
  // Only the leading run of dots is replaced: "..a/b.c" becomes "__a_b.c". Bytes from 0x80 up are
  // kept, which leaves UTF-8 text whole.
  for (std::size_t i = 0; i < out.size() && out[i] == '.'; ++i)
    out[i] = '_';
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
  }
  return out;
}

FreeNameCandidates::FreeNameCandidates(std::string stem, std::string ext)
    : stem_(std::move(stem)), ext_(std::move(ext)) {
  std::iota(order_.begin(), order_.end(), 0);
  std::shuffle(order_.begin(), order_.end(), Random());
}

std::string FreeNameCandidates::Next() {
  // The count starts at -1, so the first draw is the plain name. Draws 0 to 49 index the shuffled
  // numbers and later ones use the count itself, so no number comes twice.
  const int n = drawn_++;
  if (n < 0) return stem_ + ext_;
  const int number = n < 50 ? order_[n] : n;
  return stem_ + "_t" + std::to_string(number) + ext_;
}

std::optional<std::string> CreateFreshFile(const fs::path& folder, std::string_view stem,
                                           std::string_view ext) {
  FreeNameCandidates names{std::string(stem), std::string(ext)};
  for (int i = 0; i < kMaxNameTries; ++i) {
    std::string name = names.Next();
    const fs::path file = folder / name;
    platform::UniqueFd fd;
    // Creating the file is also the test for a free name; checking first would let another thread
    // take the name in between.
    const std::error_code taken =
        platform::create_new_file(file, 0644, platform::NewFileWrites::kFromStart, &fd);
    if (!taken) return name;
    // Other errors, such as a missing folder or a full disk, would meet the next name too, so the
    // search ends.
    if (taken != std::errc::file_exists) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> RenameKeepingOthers(const fs::path& from, std::string_view stem,
                                               std::string_view ext) {
  const fs::path folder = from.parent_path();
  FreeNameCandidates names{std::string(stem), std::string(ext)};
  for (int i = 0; i < kMaxNameTries; ++i) {
    std::string name = names.Next();
    const fs::path to = folder / name;
    // The rename itself refuses an existing target, so no separate check is needed that could be
    // out of date by then.
    const std::error_code taken = platform::rename_no_replace(from, to);
    if (!taken) return name;
    if (taken != std::errc::file_exists) return std::nullopt;
  }
  return std::nullopt;
}

// The first hit wins, in this order: default data folder, FindDirs, RecordDirs, extra search
// subfolders. Mode 1 goes on to the backup folder and at last to the bare file name in FindDirs.
std::string ResolveWaveFilePath(CoreState& state, std::string_view relative, int mode,
                                DateTime now) {
  const auto rel = SafeRelative(relative);
  if (!rel) return {};
  if (auto found = TryFolder(state.DefaultDataDir.string(), *rel); !found.empty()) return found;
  std::vector<std::string> find_dirs;
  {
    // The list is copied so that the lock is not held while files are looked up.
    std::lock_guard lock(state.FindDirsLock);
    find_dirs = state.FindDirs;
  }
  for (const auto& dir : find_dirs)
    if (auto found = TryFolder(dir, *rel); !found.empty()) return found;
  std::vector<std::string> record_dirs;
  {
    std::lock_guard lock(state.RecordDirsLock);
    record_dirs = state.RecordDirs;
  }
  for (const auto& dir : record_dirs)
    if (auto found = TryFolder(dir, *rel); !found.empty()) return found;
  std::vector<std::string> extra;
  {
    std::lock_guard lock(state.FindDirsLock);
    // Tested under the lock, so that threads arriving together do not each scan. After 1199
    // seconds the cached list still serves; at 1200 it is rebuilt.
    if (state.ExtraSearchStale.load() ||
        SecondsSince(state.ExtraSearchScanTime.load(), now) >= kExtraSearchRescanSeconds) {
      ScanExtraSearchFoldersLocked(state);
      state.ExtraSearchStale = false;
      state.ExtraSearchScanTime = now;
    }
    extra = state.ExtraSearchSubdirs;
  }
  for (const auto& dir : extra)
    if (auto found = TryFolder(dir, *rel); !found.empty()) return found;
  if (mode == 1) {
    const std::string backup = state.SystemSettings.get()->BackupInfo.BackupPath;
    if (!backup.empty()) {
      if (auto found = TryFolder(Slashes(backup) + "/" + std::string(kDataFolder), *rel);
          !found.empty())
        return found;
    }
    // Drops the subfolder: "5/x.wav" is looked for as "x.wav" directly in each folder.
    const fs::path bare = rel->filename();
    for (const auto& dir : find_dirs)
      if (auto found = TryFolder(dir, bare); !found.empty()) return found;
  }
  return {};
}

// Leaves the stale flag and the scan time as they are, so the next timed rescan is not put off.
void ScanExtraSearchFolders(CoreState& state) {
  std::lock_guard lock(state.FindDirsLock);
  ScanExtraSearchFoldersLocked(state);
}

}  // namespace kelvane::core
