#pragma once

#include <cstdint>

namespace kelvane::platform {

// The lines of a sound card's mixer that the program adjusts.
enum class MixerLine : std::uint8_t {
  kSpeakers = 0,    // the output everything is heard on
  kMicrophone = 1,  // recorded, so its controls are the capture ones
  kWaveOut = 2,     // what the program plays
  kSynthesizer = 3,
};

enum class MixerControl {
  kVolume,  // a level within the control's own range
  kMute,    // 0 or 1; 1 is muted
};

// The mixer of the sound card, open for one short use: raw access to the
// controls of its lines. Closing it (destroying the object) releases the card.
class CardMixer {
 public:
  enum class Lookup {
    kFound,
    kNoLine,     // the card has no such line
    kNoControl,  // the line has no control of that kind
  };
  struct Range {
    long min = 0;
    long max = 0;
  };

  virtual ~CardMixer() = default;
  // Finds a line's control and gives its range (kMute: 0..1).
  virtual Lookup find(MixerLine line, MixerControl control, Range* range) = 0;
  // Reads or writes a control found by find(); all channels of the line
  // together. False when the card refuses.
  virtual bool read(MixerLine line, MixerControl control, long* value) = 0;
  virtual bool write(MixerLine line, MixerControl control, long value) = 0;
};

}  // namespace kelvane::platform
