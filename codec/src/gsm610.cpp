#include "codec/gsm610.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include <gsm.h>
#include <malloc.h>

namespace kelvane::codec {
namespace {

constexpr std::size_t kFrameSamples = 160;
// WAV49 packing: the first frame of a pair takes 32 bytes on the way out
// (its last nibble rides in the second), the second 33.
constexpr std::size_t kFirstFrameBytes = 32;

gsm_state* new_wav49_handle() {
  gsm handle = gsm_create();
  if (handle == nullptr) throw std::bad_alloc();
  int on = 1;
  gsm_option(handle, GSM_OPT_WAV49, &on);
  return handle;
}

}  // namespace

void Gsm610Encoder::Free::operator()(gsm_state* handle) const {
  gsm_destroy(handle);
}
void Gsm610Decoder::Free::operator()(gsm_state* handle) const {
  gsm_destroy(handle);
}

Gsm610Encoder::Gsm610Encoder() : handle_(new_wav49_handle()) {}
Gsm610Encoder::~Gsm610Encoder() = default;

// A fresh handle: gsm_option(WAV49) alone would keep the frame pairing and
// the filter memory of the previous recording.
void Gsm610Encoder::reset() {
  handle_.reset(new_wav49_handle());
}

std::size_t Gsm610Encoder::encode(std::span<const std::int16_t> samples,
                                  std::span<std::uint8_t> out) {
  const std::size_t pairs = std::min(samples.size() / kGsmPairSamples, out.size() / kGsmPairBytes);
  for (std::size_t p = 0; p < pairs; ++p) {
    // gsm_encode only reads its samples; its pointer is non-const for old C.
    auto* in = const_cast<gsm_signal*>(samples.data() + p * kGsmPairSamples);
    std::uint8_t* dst = out.data() + p * kGsmPairBytes;
    gsm_encode(handle_.get(), in, dst);
    gsm_encode(handle_.get(), in + kFrameSamples, dst + kFirstFrameBytes);
  }
  return pairs * kGsmPairBytes;
}

Gsm610Decoder::Gsm610Decoder() : handle_(new_wav49_handle()) {}
Gsm610Decoder::~Gsm610Decoder() = default;

void Gsm610Decoder::reset() {
  handle_.reset(new_wav49_handle());
}

std::size_t Gsm610Decoder::decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) {
  const std::size_t pairs = std::min(in.size() / kGsmPairBytes, out.size() / kGsmPairSamples);
  // On the way in the first frame of a pair takes 33 bytes and the second 32.
  std::array<gsm_byte, kGsmPairBytes> pair;
  for (std::size_t p = 0; p < pairs; ++p) {
    std::copy_n(in.begin() + p * kGsmPairBytes, kGsmPairBytes, pair.begin());
    gsm_signal* dst = out.data() + p * kGsmPairSamples;
    gsm_decode(handle_.get(), pair.data(), dst);
    gsm_decode(handle_.get(), pair.data() + kFirstFrameBytes + 1, dst + kFrameSamples);
  }
  return pairs * kGsmPairSamples;
}

// libgsm keeps a decoder's whole state in the plain block that gsm_create
// allocates (filter memories and frame pairing, no pointers), and declares
// no size for it: the block is copied as the allocator reports its usable
// size, which is the same for every handle of this library.
std::vector<std::uint8_t> Gsm610Decoder::save_state() const {
  const auto* handle = reinterpret_cast<const std::uint8_t*>(handle_.get());
  return std::vector<std::uint8_t>(handle, handle + malloc_usable_size(handle_.get()));
}

bool Gsm610Decoder::restore_state(std::span<const std::uint8_t> state) {
  if (state.size() != malloc_usable_size(handle_.get())) return false;
  std::memcpy(handle_.get(), state.data(), state.size());
  return true;
}

}  // namespace kelvane::codec
