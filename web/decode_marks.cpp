/*
 * The cache hands out one shared table of marks per file state, and each table has its own lock,
 * so work on one recording's marks does not hold up the cache.
 */
#include "web/decode_marks.h"

#include <system_error>
#include <utility>

namespace kelvane::web {

std::optional<DecodeMarks::Mark> DecodeMarks::Before(std::uint64_t sample) const {
  std::lock_guard guard(lock_);
  // With marks at 100 and 200, sample 200 gives the mark at 200, 150 the one at 100, and 50 none.
  auto after = marks_.upper_bound(sample);
  if (after == marks_.begin()) return std::nullopt;
  return std::prev(after)->second;
}

void DecodeMarks::Add(Mark mark) {
  std::lock_guard guard(lock_);
  const std::uint64_t sample = mark.sample;
  // A mark already kept for this sample stays.
  marks_.try_emplace(sample, std::move(mark));
}

std::shared_ptr<DecodeMarks> DecodeMarkCache::For(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  const auto changed = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
  const std::string key =
      file.string() + '\n' + std::to_string(size) + '\n' + std::to_string(changed);
  std::lock_guard guard(lock_);
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (it->first != key) continue;
    files_.splice(files_.begin(), files_, it);
    return files_.front().second;
  }
  files_.emplace_front(key, std::make_shared<DecodeMarks>());
  // A source still holding the dropped table can go on using it.
  if (files_.size() > kFiles) files_.pop_back();
  return files_.front().second;
}

}  // namespace kelvane::web
