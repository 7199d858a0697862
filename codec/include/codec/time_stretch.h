#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvane::codec {

// Changes the speed of mono 16-bit speech without changing its pitch (WSOLA):
// the output is made of overlapping windows of the input, each taken near
// where the rate puts it and shifted within a small range to the place that
// best continues the output so far (highest normalised cross-correlation), so
// that the waveform stays continuous. A rate of 1.0 passes the samples
// through untouched. The rate may change from call to call; the buffers grow
// to their working size once and are reused.
class TimeStretcher {
 public:
  explicit TimeStretcher(unsigned sample_rate);

  // Appends to `out` the stretched form of `in` at `rate` (0.5 plays half
  // as fast: about twice the samples). Away from 1.0 up to a window of input
  // is held back until more comes or flush() is called.
  void process(std::span<const std::int16_t> in, double rate, std::vector<std::int16_t>* out);
  // Appends what is still held back (at the end of the stream).
  void flush(std::vector<std::int16_t>* out);
  // Drops what is held back (after a jump in the input).
  void reset();

 private:
  // Appends the input held back as it is, continuing the last window.
  void release(std::vector<std::int16_t>* out);
  // One window's step: true when the buffer held enough input for it.
  bool step(std::vector<std::int16_t>* out);
  std::size_t best_start(std::size_t nominal) const;

  std::size_t hop_;     // output samples per window step (half a window)
  std::size_t search_;  // how far a window may move either way
  double rate_ = 1.0;
  // Input kept for the coming windows; index 0 is where the previous window
  // started, so that its continuation starts at hop_.
  std::vector<std::int16_t> buffer_;
  bool started_ = false;     // a window was placed since the last flush or reset
  double nominal_ = 0;       // where the rate puts the next window, in buffer_ indices
  std::vector<float> fade_;  // fade-in weights over one hop; fade-out is 1 - fade
};

}  // namespace kelvane::codec
