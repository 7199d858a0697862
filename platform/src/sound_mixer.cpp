/*
 * Reads and writes the volume and mute controls of a sound card's mixer lines, scaling volumes
 * between the card's own range and 0..65535. Each call opens the mixer through the backend, looks
 * up the control, uses it and releases the mixer on return, so no handle or range is kept between
 * calls. with_control() carries that shared path, and the public methods pass it a lambda that
 * does the actual read or write. Failures travel back inside the result, as an open status or a
 * fault.
 */
#include "platform/sound_mixer.h"

#include <algorithm>
#include <memory>

#include "platform/audio.h"

namespace kelvane::platform {
namespace {

constexpr std::int64_t kLoudest = 65535;

// The raw level of a 0..65535 volume, rounded to the nearest step.
long to_raw(std::uint16_t volume, CardMixer::Range range) {
  if (range.max <= range.min) return range.min;
  const std::int64_t span = std::int64_t{range.max} - range.min;
  // The scaled distance from the minimum is never negative, so adding half the divisor rounds
  // correctly even when the range starts below zero. With a range of 0..31, volume 32768 gives
  // (1015808 + 32767) / 65535 = 16.
  return static_cast<long>(range.min + (volume * span + kLoudest / 2) / kLoudest);
}

std::uint16_t from_raw(long raw, CardMixer::Range range) {
  // A range without steps would make span zero, the divisor below.
  if (range.max <= range.min) return 0;
  const std::int64_t span = std::int64_t{range.max} - range.min;
  // A raw level outside the range is pulled to its nearer end, which keeps the result within 16
  // bits. In a range of 0..31, raw 16 gives 33825, so a volume read back can differ from the one
  // that was set.
  const std::int64_t offset = std::clamp<std::int64_t>(std::int64_t{raw} - range.min, 0, span);
  return static_cast<std::uint16_t>((offset * kLoudest + span / 2) / span);
}

// The open mixer, or the status of a call that cannot open it.
std::unique_ptr<CardMixer> open(AudioBackend& backend, int* status) {
  std::unique_ptr<CardMixer> mixer;
  const AudioError err = backend.open_card_mixer(&mixer);
  *status = err == AudioError::kOk ? 0 : err == AudioError::kNoDevice ? -1 : static_cast<int>(err);
  return err == AudioError::kOk ? std::move(mixer) : nullptr;
}

// Opens the mixer and finds the control; runs `use` on it when found.
template <typename Result, typename Use>
Result with_control(AudioBackend& backend, MixerLine line, MixerControl control, Use use) {
  Result result;
  int status = 0;
  auto mixer = open(backend, &status);
  // A Result type without a status member still compiles; it just does not carry the open status.
  if constexpr (requires { result.status; }) result.status = status;
  if (!mixer) return result;
  CardMixer::Range range;
  switch (mixer->find(line, control, &range)) {
    // A missing line sets no fault, unlike a missing control.
    case CardMixer::Lookup::kNoLine:
      break;
    case CardMixer::Lookup::kNoControl:
      result.fault = MixerFault::kNoControl;
      break;
    case CardMixer::Lookup::kFound:
      use(*mixer, range, &result);
      break;
  }
  return result;
}

}  // namespace

std::string_view mixer_fault_text(MixerFault fault) {
  switch (fault) {
    case MixerFault::kNone:
      return {};
    case MixerFault::kNoControl:
      return "GetLineInfo Error";
    case MixerFault::kReadFailed:
      return "GetControlDetails Error";
    case MixerFault::kWriteFailed:
      return "SetControlDetails Error";
  }
  return {};
}

// Opens nothing yet, so a missing device shows up only in the result of a later call.
SoundMixer::SoundMixer(AudioBackend& backend) : backend_(backend) {}

MixerVolume SoundMixer::volume(MixerLine line) const {
  return with_control<MixerVolume>(
      backend_, line, MixerControl::kVolume,
      [line](CardMixer& mixer, CardMixer::Range range, MixerVolume* result) {
        long raw = 0;
        if (mixer.read(line, MixerControl::kVolume, &raw)) {
          result->volume = from_raw(raw, range);
        } else {
          result->fault = MixerFault::kReadFailed;
        }
      });
}

MixerStatus SoundMixer::set_volume(MixerLine line, std::uint32_t volume) const {
  return with_control<MixerStatus>(
      backend_, line, MixerControl::kVolume,
      [line, volume](CardMixer& mixer, CardMixer::Range range, MixerStatus* result) {
        // Only the low 16 bits count: 0x1ffff acts as 65535 and 0x10000 as 0.
        const auto level = static_cast<std::uint16_t>(volume & 0xffff);
        if (!mixer.write(line, MixerControl::kVolume, to_raw(level, range))) {
          result->fault = MixerFault::kWriteFailed;
        }
      });
}

MixerMute SoundMixer::muted(MixerLine line) const {
  return with_control<MixerMute>(backend_, line, MixerControl::kMute,
                                 [line](CardMixer& mixer, CardMixer::Range, MixerMute* result) {
                                   long raw = 0;
                                   if (mixer.read(line, MixerControl::kMute, &raw)) {
                                     // Mute is not scaled, so the range is ignored and every
                                     // nonzero level counts as muted.
                                     result->muted = raw != 0;
                                   } else {
                                     result->fault = MixerFault::kReadFailed;
                                   }
                                 });
}

MixerStatus SoundMixer::set_muted(MixerLine line, bool muted) const {
  return with_control<MixerStatus>(
      backend_, line, MixerControl::kMute,
      [line, muted](CardMixer& mixer, CardMixer::Range, MixerStatus* result) {
        if (!mixer.write(line, MixerControl::kMute, muted ? 1 : 0)) {
          result->fault = MixerFault::kWriteFailed;
        }
      });
}

}  // namespace kelvane::platform
