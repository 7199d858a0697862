/*
 * Sets up a channel's recording format and converts its A-law voice to that format. prepare has to
 * run before convert, which depends on the encoder and format code it leaves behind.
 */
#include "recording/rec_channel.h"

#include <algorithm>

#include "codec/format.h"
#include "codec/g711.h"

namespace kelvane::tavolink {

void RecChannel::attach(int index, bool record_type, RxtxChannel* rxtx) {
  index_ = index;
  record_type_ = record_type;
  rxtx_ = rxtx;
}

void RecChannel::wake_reader() {
  // Notifying under voice_lock keeps the wake-up from falling between a reader's check under that
  // lock and its wait.
  std::lock_guard guard(voice_lock);
  voice_or_stop.notify_all();
}

void RecChannel::prepare(int code) {
  if (record_type_) agc_.reset();
  // A fresh encoder per recording: no predictor, carried step or GSM frame
  // pairing leaks from the last one.
  codec::Format f{};
  encoder_ = codec::format_from_code(code, &f) ? codec::make_encoder(f) : nullptr;
  format = code & 0xFFF;
}

std::size_t RecChannel::convert(std::span<const std::uint8_t> alaw, std::span<std::uint8_t> out,
                                bool copy_alaw) {
  // Plain A-law without AGC needs no encoder and is copied byte for byte, cut to the room in out.
  if (copy_alaw && format == static_cast<int>(codec::Format::kAlaw) && !agc_switch) {
    const std::size_t n = std::min(alaw.size(), out.size());
    std::copy_n(alaw.begin(), n, out.begin());
    return n;
  }
  // A code that format_from_code rejects leaves no encoder, and nothing is written.
  if (!encoder_) return 0;
  std::array<std::int16_t, 2 * kMaxStepWords> buffer;
  const std::span<std::int16_t> samples(buffer.data(), std::min(alaw.size(), buffer.size()));
  std::transform(alaw.begin(), alaw.begin() + static_cast<std::ptrdiff_t>(samples.size()),
                 samples.begin(), codec::alaw_decode);
  if (record_type_ && agc_switch) agc_.process(samples);
  apply_gain(linear_gain, samples);
  filter_.run(samples);
  return encoder_->encode(samples, out);
}

}  // namespace kelvane::tavolink
