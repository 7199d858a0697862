#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/playback/recording_source.h"

namespace kelvane::web {

// Where the decoding of one recording stood at intervals, kept from one
// request to the next: a browser that seeks in a long call asks for a range
// at each seek, and each range is then decoded from the nearest mark before
// it instead of from the start (the decoders of GSM and OKI carry their
// state from sample to sample, so a plain seek would give other samples).
// Any thread.
class DecodeMarks {
 public:
  using Mark = core::playback::RecordingSource::Mark;

  // The last mark at or before `sample`; empty when there is none.
  std::optional<Mark> Before(std::uint64_t sample) const;
  void Add(Mark mark);

 private:
  mutable std::mutex lock_;
  std::map<std::uint64_t, Mark> marks_;  // by sample
};

// The marks of the recordings played lately, a few files' worth. A file is
// known by its path, size and time of change, so that a file written anew
// starts with no marks. Any thread.
class DecodeMarkCache {
 public:
  static constexpr std::size_t kFiles = 16;

  // The marks of `file` as it is now; a new, empty table for a file not
  // seen lately (the oldest one is forgotten).
  std::shared_ptr<DecodeMarks> For(const std::filesystem::path& file);

 private:
  std::mutex lock_;
  std::list<std::pair<std::string, std::shared_ptr<DecodeMarks>>> files_;  // newest first
};

}  // namespace kelvane::web
