#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codec/byte_source.h"
#include "codec/codec.h"
#include "codec/wave_chunks.h"
#include "codec/wave_error.h"

namespace kelvane::codec {

enum class SoundContainer { kWave, kSun };

// What the samples are, for decoding.
enum class SampleCoding {
  kPcm16Le,  // wave tag 1, 16 bits
  kPcm16Be,  // Sun encoding 3
  kAlaw,     // wave tag 6: our A-law, sign bit reversed
  kAlawStd,  // Sun encoding 27: standard A-law
  kUlaw,     // wave tag 7, Sun encoding 1
  kMsAdpcm,  // wave tag 2
  kGsm610,   // wave tag 0x31, WAV49 framing
  kG721,     // Sun encoding 23: recognised, not decoded
};

struct SoundInfo {
  SoundContainer container = SoundContainer::kWave;
  SampleCoding coding = SampleCoding::kPcm16Le;
  std::uint32_t tag = 0;  // wave format tag or Sun encoding
  std::uint32_t sample_rate = 0;
  std::uint32_t block_bytes = 0;  // bytes per coded block
  std::uint32_t block_samples = 0;
  std::uint64_t data_offset = 0;
  std::uint64_t data_bytes = 0;  // as much of the declared data as the file holds
  bool has_vlog = false;
  std::array<std::uint8_t, kVlogBodyBytes> vlog{};  // the "vlog" chunk's body when present
};

// Reads mono wave files (PCM16, A-law, µ-law, Microsoft ADPCM, GSM 06.10) and
// Sun audio files, and decodes them to 16-bit samples. Wave files are walked by
// read_wave_chunks. Checks every size against the source, so it may be fed any
// bytes.
class SoundReader {
 public:
  static WaveError open_file(const std::string& path, std::unique_ptr<SoundReader>* out);
  static WaveError open(std::unique_ptr<ByteSource> source, std::unique_ptr<SoundReader>* out);
  // Reads from `bytes`, which must outlive the reader.
  static WaveError open_bytes(std::span<const std::uint8_t> bytes,
                              std::unique_ptr<SoundReader>* out);

  ~SoundReader();

  const SoundInfo& info() const { return info_; }
  // Samples in the whole blocks of the data.
  std::uint64_t sample_count() const;

  // Coded bytes from the current position, never past the end of the data.
  std::size_t read_data(std::span<std::uint8_t> out);
  // Decoded samples from the current position: *got < out.size() only at the
  // end. kUnsupported when the coding has no decoder.
  WaveError read_samples(std::span<std::int16_t> out, std::size_t* got);
  // Positions both reads at `sample` (at most sample_count()).
  WaveError seek_sample(std::uint64_t sample);

  // Where decoding stands: the sample after the last one decoded so far (at
  // or after the read position) and what the decoder carries on from there.
  // Restoring it reads on from that sample exactly as the reader that took
  // it would have, which a seek does not do for codecs whose blocks carry
  // state (GSM). Restore is kUnsupported for a mark of another reader's codec.
  struct DecodeMark {
    std::uint64_t sample = 0;
    std::uint64_t position = 0;  // in data bytes
    std::vector<std::uint8_t> state;
  };
  DecodeMark mark() const;
  WaveError restore(const DecodeMark& mark);

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  // Only the factory functions can make the key.
  SoundReader(Key, std::unique_ptr<ByteSource> source, const SoundInfo& info);

 private:
  bool decode_next_block();

  std::unique_ptr<ByteSource> source_;
  SoundInfo info_;
  std::unique_ptr<Decoder> decoder_;
  std::uint64_t position_ = 0;  // in data bytes
  std::vector<std::uint8_t> block_;
  std::vector<std::int16_t> decoded_;
  std::size_t decoded_next_ = 0;
};

}  // namespace kelvane::codec
