#pragma once

#include <cstdint>

#include "tavolink.h"

namespace kelvane::bench {

// What the recording engine writes per record code: the wave header's size
// and the size of one whole chunk in bytes and in samples.
struct RecordingLayout {
  std::int64_t header;
  std::int64_t chunk_bytes;
  std::int64_t chunk_samples;
};

inline RecordingLayout recording_layout(int code) {
  switch (code) {
    case TQ_RECFMT_PCM16:
      return {46, 640, 320};
    case TQ_RECFMT_MSADPCM:
      return {90, 256, 500};
    case TQ_RECFMT_GSM610:
      return {60, 65, 320};
    default:
      return {58, 320, 320};
  }
}

// Whole 160-sample voice records that a file of `size` bytes holds.
inline std::int64_t records_in(std::int64_t size, const RecordingLayout& l) {
  constexpr std::int64_t kRecordSamples = 160;
  if (size <= l.header) return 0;
  return (size - l.header) / l.chunk_bytes * l.chunk_samples / kRecordSamples;
}

}  // namespace kelvane::bench
