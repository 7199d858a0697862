/*
 * Codes 16-bit samples as 4-bit values, two to a byte with the earlier sample in the high half,
 * and decodes them again. Each code is a sign and a 3-bit size relative to a step that adapts
 * through advance(), which both directions call for every code. The state runs on from call to
 * call, so data must be decoded in order, from the state the encoder started with.
 */
#include "codec/oki_adpcm.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelvane::codec {
namespace {

constexpr std::array<int, 49> kSteps = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,   45,   50,   55,   60,  66,  73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307, 337, 371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
constexpr std::array<int, 8> kIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8};

// Shared by both directions, so that the encoder tracks the decoder exactly:
// the predictor stays within the 12-bit range on both sides.
void advance(OkiState& state, int code) {
  const int step = kSteps[state.index];
  // The extra eighth of a step means that even code 0 moves the predictor: by 2 at step 16.
  const int diff = (code & 7) * (step >> 2) + (step >> 3);
  const int predicted = (code & 8) ? state.predicted - diff : state.predicted + diff;
  state.predicted = static_cast<std::int16_t>(std::clamp(predicted, -2047, 2047));
  state.index = std::clamp(state.index + kIndexAdjust[code & 7], 0, 48);
}

}  // namespace

std::uint8_t OkiEncoder::encode_one(std::int16_t sample) {
  const int step = kSteps[state_.index];
  const int d = (sample >> 4) - state_.predicted;
  int code = d < 0 ? 8 : 0;
  int e = d < 0 ? -d : d;
  // Takes off a full, a half and a quarter step in turn. At step 16 a distance of 27 gives 4 and
  // leaves 11, then gives 2 and leaves 3: code 6, which advance() turns into 6 * 4 + 2 = 26.
  if (e >= step) {
    code += 4;
    e -= step;
  }
  if (e >= step / 2) {
    code += 2;
    e -= step / 2;
  }
  if (e >= step / 4) code += 1;
  advance(state_, code);
  return static_cast<std::uint8_t>(code);
}

std::size_t OkiEncoder::encode(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) {
  // An odd last sample is not coded.
  const std::size_t n = std::min(samples.size() / 2, out.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t high = encode_one(samples[2 * i]);
    const std::uint8_t low = encode_one(samples[2 * i + 1]);
    out[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return n;
}

std::int16_t OkiDecoder::decode_one(std::uint8_t code) {
  advance(state_, code & 15);
  // The 12-bit limit keeps this in range: 2047 * 16 = 32752.
  return static_cast<std::int16_t>(state_.predicted * 16);
}

std::size_t OkiDecoder::decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) {
  const std::size_t n = std::min(in.size(), out.size() / 2);
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = decode_one(in[i] >> 4);
    out[2 * i + 1] = decode_one(in[i] & 15);
  }
  return 2 * n;
}

std::vector<std::uint8_t> OkiDecoder::save_state() const {
  // The bytes follow the host's byte order and field sizes.
  std::vector<std::uint8_t> bytes(sizeof state_.predicted + sizeof state_.index);
  std::memcpy(bytes.data(), &state_.predicted, sizeof state_.predicted);
  std::memcpy(bytes.data() + sizeof state_.predicted, &state_.index, sizeof state_.index);
  return bytes;
}

bool OkiDecoder::restore_state(std::span<const std::uint8_t> state) {
  OkiState restored;
  if (state.size() != sizeof restored.predicted + sizeof restored.index) return false;
  std::memcpy(&restored.predicted, state.data(), sizeof restored.predicted);
  std::memcpy(&restored.index, state.data() + sizeof restored.predicted, sizeof restored.index);
  // The index goes straight into kSteps, so one out of range is refused before state_ changes.
  if (restored.index < 0 || restored.index > 48) return false;
  state_ = restored;
  return true;
}

}  // namespace kelvane::codec
