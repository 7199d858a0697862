/*
 * Maps the abstract mixer lines and controls onto the simple elements of one ALSA card. Finding,
 * reading and writing all go through the same search by name, so they agree on which element
 * stands for a line, and no element pointer is kept between calls. The opening function attaches,
 * registers and loads the mixer in that order, then hands the handle to the object, which closes
 * it. Volumes pass through in the card's own units, while mute is the inverse of ALSA's on/off
 * switch.
 */
#include <memory>
#include <span>
#include <string>

#include <alsa/asoundlib.h>

#include "audio_backends.h"
#include "platform/card_mixer.h"

namespace kelvane::platform {
namespace {

// Where a line lives on an ALSA card: the simple elements that may hold it,
// in order of preference, and whether its controls are the capture ones.
struct LineElements {
  // Views a static array inside elements_of(), so a copy of this struct stays valid after that
  // function returns.
  std::span<const char* const> names;
  bool capture = false;
};

// The order of the names matters, because element() takes the first one that has the wanted
// control.
LineElements elements_of(MixerLine line) {
  static constexpr const char* kSpeakers[] = {"Master", "Speaker", "PCM"};
  static constexpr const char* kMicrophone[] = {"Mic", "Capture"};
  static constexpr const char* kWaveOut[] = {"PCM"};
  static constexpr const char* kSynthesizer[] = {"Synth"};
  switch (line) {
    case MixerLine::kSpeakers:
      return {kSpeakers};
    case MixerLine::kMicrophone:
      return {kMicrophone, true};
    case MixerLine::kWaveOut:
      return {kWaveOut};
    case MixerLine::kSynthesizer:
      return {kSynthesizer};
  }
  // A line not listed above gets no names, so element() finds nothing and find() reports kNoLine.
  return {};
}

bool has_control(snd_mixer_elem_t* elem, bool capture, MixerControl control) {
  if (control == MixerControl::kVolume) {
    return capture ? snd_mixer_selem_has_capture_volume(elem)
                   : snd_mixer_selem_has_playback_volume(elem);
  }
  return capture ? snd_mixer_selem_has_capture_switch(elem)
                 : snd_mixer_selem_has_playback_switch(elem);
}

// A card's simple mixer, loaded once at open.
class AlsaCardMixer final : public CardMixer {
 public:
  explicit AlsaCardMixer(snd_mixer_t* mixer) : mixer_(mixer) {}
  ~AlsaCardMixer() override { snd_mixer_close(mixer_); }
  AlsaCardMixer(const AlsaCardMixer&) = delete;
  AlsaCardMixer& operator=(const AlsaCardMixer&) = delete;

  Lookup find(MixerLine line, MixerControl control, Range* range) override {
    bool line_seen = false;
    snd_mixer_elem_t* elem = element(line, control, &line_seen);
    // If "Mic" exists without a capture switch and there is no "Capture", asking for mute gives
    // kNoControl; with neither element on the card it gives kNoLine.
    if (elem == nullptr) return line_seen ? Lookup::kNoControl : Lookup::kNoLine;
    if (control == MixerControl::kMute) {
      *range = {0, 1};
      return Lookup::kFound;
    }
    const int err = elements_of(line).capture
                        ? snd_mixer_selem_get_capture_volume_range(elem, &range->min, &range->max)
                        : snd_mixer_selem_get_playback_volume_range(elem, &range->min, &range->max);
    return err < 0 ? Lookup::kNoControl : Lookup::kFound;
  }

  bool read(MixerLine line, MixerControl control, long* value) override {
    bool line_seen = false;
    snd_mixer_elem_t* elem = element(line, control, &line_seen);
    if (elem == nullptr) return false;
    const bool capture = elements_of(line).capture;
    constexpr auto channel = SND_MIXER_SCHN_FRONT_LEFT;  // the first of every element
    if (control == MixerControl::kVolume) {
      return (capture ? snd_mixer_selem_get_capture_volume(elem, channel, value)
                      : snd_mixer_selem_get_playback_volume(elem, channel, value)) >= 0;
    }
    int on = 1;
    const int err = capture ? snd_mixer_selem_get_capture_switch(elem, channel, &on)
                            : snd_mixer_selem_get_playback_switch(elem, channel, &on);
    // The switch lets the sound through: muted is off.
    *value = on == 0 ? 1 : 0;
    // `value` has been written by now even on failure, so only the result tells whether it holds a
    // reading.
    return err >= 0;
  }

  bool write(MixerLine line, MixerControl control, long value) override {
    bool line_seen = false;
    snd_mixer_elem_t* elem = element(line, control, &line_seen);
    if (elem == nullptr) return false;
    const bool capture = elements_of(line).capture;
    if (control == MixerControl::kVolume) {
      return (capture ? snd_mixer_selem_set_capture_volume_all(elem, value)
                      : snd_mixer_selem_set_playback_volume_all(elem, value)) >= 0;
    }
    // The reverse of read(): any nonzero value mutes by turning the switch off, and 0 turns it on.
    const int on = value != 0 ? 0 : 1;
    return (capture ? snd_mixer_selem_set_capture_switch_all(elem, on)
                    : snd_mixer_selem_set_playback_switch_all(elem, on)) >= 0;
  }

 private:
  // The first element of the line that has the control; `line_seen` tells
  // whether any element of the line exists.
  snd_mixer_elem_t* element(MixerLine line, MixerControl control, bool* line_seen) {
    const LineElements where = elements_of(line);
    snd_mixer_selem_id_t* id = nullptr;
    if (snd_mixer_selem_id_malloc(&id) < 0) return nullptr;
    snd_mixer_elem_t* found = nullptr;
    for (const char* name : where.names) {
      snd_mixer_selem_id_set_index(id, 0);
      snd_mixer_selem_id_set_name(id, name);
      snd_mixer_elem_t* elem = snd_mixer_find_selem(mixer_, id);
      if (elem == nullptr) continue;
      *line_seen = true;
      // An element without the control is passed over, so one line can spread over two elements:
      // volume may come from "Master" while mute lands on "Speaker".
      if (has_control(elem, where.capture, control)) {
        found = elem;
        break;
      }
    }
    // The id is only the search key; the element belongs to the mixer and outlives it.
    snd_mixer_selem_id_free(id);
    return found;
  }

  snd_mixer_t* const mixer_;
};

// Starting from -1, snd_card_next() yields the first card's number, or leaves -1 when there is
// none. This lets a machine without cards report kNoDevice rather than kIo.
bool machine_has_card() {
  int card = -1;
  return snd_card_next(&card) >= 0 && card >= 0;
}

}  // namespace

AudioError open_alsa_card_mixer(const std::string& card, std::unique_ptr<CardMixer>* mixer) {
  silence_alsa_errors();
  if (!machine_has_card()) return AudioError::kNoDevice;
  snd_mixer_t* handle = nullptr;
  if (snd_mixer_open(&handle, 0) < 0) return AudioError::kIo;
  if (snd_mixer_attach(handle, card.c_str()) < 0 ||
      snd_mixer_selem_register(handle, nullptr, nullptr) < 0 || snd_mixer_load(handle) < 0) {
    // No object owns the handle yet, so a failure after the open has to close it here.
    snd_mixer_close(handle);
    return AudioError::kIo;
  }
  *mixer = std::make_unique<AlsaCardMixer>(handle);
  return AudioError::kOk;
}

}  // namespace kelvane::platform
