#pragma once

// The card mixer of the file backend: its lines live in memory, with levels of
// an odd range so that callers' scaling shows.

#include <array>
#include <memory>
#include <mutex>

#include "platform/card_mixer.h"

namespace kelvane::platform {

// The lines shared by the mixers a backend opens.
class MemoryCardMixers {
 public:
  static constexpr long kMaxLevel = 87;

  std::unique_ptr<CardMixer> open();

  struct Line {
    long level = kMaxLevel;
    bool has_mute = true;
    bool muted = false;
  };

 private:
  struct Shared {
    std::mutex mutex;
    // By MixerLine; the synthesizer has no mute control.
    std::array<Line, 4> lines{Line{}, Line{}, Line{}, Line{.has_mute = false}};
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kelvane::platform
