/*
 * Serves mixer levels and mutes from memory. Each mixer from open() works on the same lines under
 * one mutex, so a write through one is seen by reads through the others. find() reports the range
 * that write() then enforces.
 */
#include "memory_card_mixer.h"

#include <cstddef>

namespace kelvane::platform {
namespace {

class MemoryCardMixer final : public CardMixer {
 public:
  using Line = MemoryCardMixers::Line;
  // lines has to lie in the block that mutex keeps alive, since it is a plain pointer.
  MemoryCardMixer(std::shared_ptr<std::mutex> mutex, std::array<Line, 4>* lines)
      : mutex_(std::move(mutex)), lines_(lines) {}

 private:
  Lookup find(MixerLine line, MixerControl control, Range* range) override;
  bool read(MixerLine line, MixerControl control, long* value) override;
  bool write(MixerLine line, MixerControl control, long value) override;

  // Null for a line this mixer does not have.
  Line* line_of(MixerLine line) {
    // Callers hold the mutex while they use the returned pointer.
    const auto index = static_cast<std::size_t>(line);
    return index < lines_->size() ? &(*lines_)[index] : nullptr;
  }

  std::shared_ptr<std::mutex> mutex_;
  std::array<Line, 4>* lines_;
};

CardMixer::Lookup MemoryCardMixer::find(MixerLine line, MixerControl control, Range* range) {
  std::lock_guard lock(*mutex_);
  const Line* found = line_of(line);
  if (found == nullptr) return Lookup::kNoLine;
  // Controls other than kMute are handled as the level, which every line has.
  if (control == MixerControl::kMute && !found->has_mute) return Lookup::kNoControl;
  *range = control == MixerControl::kMute ? Range{0, 1} : Range{0, MemoryCardMixers::kMaxLevel};
  return Lookup::kFound;
}

bool MemoryCardMixer::read(MixerLine line, MixerControl control, long* value) {
  std::lock_guard lock(*mutex_);
  const Line* found = line_of(line);
  if (found == nullptr || (control == MixerControl::kMute && !found->has_mute)) return false;
  *value = control == MixerControl::kMute ? long{found->muted} : found->level;
  return true;
}

bool MemoryCardMixer::write(MixerLine line, MixerControl control, long value) {
  // A refused value leaves the line unchanged; nothing is clamped.
  std::lock_guard lock(*mutex_);
  Line* found = line_of(line);
  if (found == nullptr) return false;
  if (control == MixerControl::kMute) {
    if (!found->has_mute || value < 0 || value > 1) return false;
    found->muted = value != 0;
  } else {
    if (value < 0 || value > MemoryCardMixers::kMaxLevel) return false;
    found->level = value;
  }
  return true;
}

}  // namespace

// The aliasing shared_ptr points at the mutex but owns the whole Shared block, lines included.
std::unique_ptr<CardMixer> MemoryCardMixers::open() {
  // The mixer shares the backend's lines, so it stays valid after the backend.
  return std::make_unique<MemoryCardMixer>(std::shared_ptr<std::mutex>(shared_, &shared_->mutex),
                                           &shared_->lines);
}

}  // namespace kelvane::platform
