#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "codec/wave_error.h"
#include "codec/wave_header.h"

namespace kelvane::codec {

// What the writer puts in the file: a wave header before the data, or
// nothing but the encoded data (a "vox" file).
enum class Container { kWave, kRaw };

// What to do when the path names an existing file.
enum class Existing { kRefuse, kReplace };

// Writes one recording. The file is opened close-on-exec. A wave file gets
// its provisional header (no data) at once; refresh_header() and close()
// rewrite it with the sizes of the whole blocks that reached the file, so a
// file always reads as consistent up to its last refresh, and a short write
// (full disk) leaves a shorter but consistent file. Not thread-safe: one
// recording thread owns it.
class SoundWriter {
 public:
  // Wave files take codes 0, 1, 2, 6 and 7 (flags allowed); raw files also 3.
  // An unsupported code gives kBadFormat before anything is created;
  // an existing file gives kExists unless `existing` is kReplace.
  static WaveError create(const std::string& path, int record_code, Container container,
                          Existing existing, std::unique_ptr<SoundWriter>* out);

  // Closes the file when close() was not called (errors are then lost).
  ~SoundWriter();
  SoundWriter(const SoundWriter&) = delete;
  SoundWriter& operator=(const SoundWriter&) = delete;

  // Writes at the end of the data. On a failed or short write the partial
  // block is dropped, the sizes keep the whole blocks, and the writer stays
  // usable (kIo); the next append writes over what was dropped.
  WaveError append(std::span<const std::uint8_t> data);
  // Rewrites the header with the current sizes; for a recording in progress,
  // so that a crash loses only what came after the last refresh.
  WaveError refresh_header();
  // Final header, drops a partial trailing block, closes the file.
  WaveError close();

  Format format() const { return layout_.format; }
  Container container() const { return container_; }
  std::size_t header_size() const { return header_size_; }
  // Data bytes written so far, and the samples in their whole blocks (what
  // the header counts).
  std::uint32_t data_bytes() const { return data_bytes_; }
  std::uint64_t sample_count() const;

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  // Only the factory functions can make the key.
  SoundWriter(Key, int fd, WaveLayout layout, Container container);

 private:
  WaveError write_header();

  int fd_;
  WaveLayout layout_;
  Container container_;
  BlockSize block_;
  std::size_t header_size_;
  std::uint32_t data_bytes_ = 0;
  bool tail_dropped_ = false;
};

}  // namespace kelvane::codec
