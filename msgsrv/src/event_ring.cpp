/*
 * Stores each event as eight 16-bit units in a word FIFO, from which the host polls what other
 * threads post. Until create has succeeded, post and take just fail; destroy discards whatever is
 * still queued.
 */
#include "event_ring.h"

#include <array>
#include <bit>
#include <new>

#include "word_fifo.h"

namespace kelvane::mendro {

namespace {
constexpr std::size_t kUnitsPerEvent = sizeof(Event) / sizeof(std::uint16_t);
static_assert(sizeof(Event) == 16 && kUnitsPerEvent == 8);
}  // namespace

EventRing::EventRing() = default;
EventRing::~EventRing() = default;

bool EventRing::create() {
  std::lock_guard lock(mutex_);
  // A second create keeps the ring and the events in it.
  if (fifo_) return true;
  try {
    fifo_ = std::make_unique<WordFifo>(kUnits);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void EventRing::destroy() {
  std::lock_guard lock(mutex_);
  fifo_.reset();
}

bool EventRing::exists() const {
  std::lock_guard lock(mutex_);
  return fifo_ != nullptr;
}

int EventRing::post(const Event& event) {
  if (event.channel < 0 || event.channel >= kMaxChannels) return -1;
  const auto units = std::bit_cast<std::array<std::uint16_t, kUnitsPerEvent>>(event);
  std::lock_guard lock(mutex_);
  if (!fifo_ || fifo_->write(units) != 0) return -1;
  return 0;
}

bool EventRing::take(Event* event) {
  std::array<std::uint16_t, kUnitsPerEvent> units;
  {
    // The lock covers only the read; the conversion works on a local copy.
    std::lock_guard lock(mutex_);
    if (!fifo_ || fifo_->read(units) != 0) return false;
  }
  *event = std::bit_cast<Event>(units);
  return true;
}

}  // namespace kelvane::mendro
