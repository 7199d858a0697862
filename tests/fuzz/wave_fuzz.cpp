// Feeds arbitrary bytes to the sound-file reader and decodes everything it
// accepts: recordings come back from disks, backups and downloads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/sound_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kelvane::codec::SoundReader;
  using kelvane::codec::WaveError;
  std::unique_ptr<SoundReader> reader;
  if (SoundReader::open_bytes(std::span(data, size), &reader) != WaveError::kOk) return 0;
  std::vector<std::int16_t> samples(4096);
  std::size_t got = 0;
  std::uint64_t total = 0;
  while (reader->read_samples(samples, &got) == WaveError::kOk && got > 0) {
    total += got;
    if (got < samples.size()) break;
  }
  if (total > reader->sample_count()) __builtin_trap();
  (void)reader->seek_sample(reader->sample_count() / 2);
  std::vector<std::uint8_t> raw(1000);
  (void)reader->read_data(raw);
  return 0;
}
