/*
 * Passes 16-byte events through a ring of 16-bit units, copying each event through a local unit
 * array. Both writers share this path but treat a full ring differently: post_event logs and
 * fails, while put still returns 0. Until create has succeeded, and again after destroy, posting,
 * putting and taking return -1.
 */
#include "base/event_queue.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/lib_logger.h"

namespace kelvane::tavolink {
namespace {

// The 16 bytes fill exactly eight units, so the memcpy calls neither cut nor pad an event.
static_assert(sizeof(tq_event) == 16);
static_assert(std::endian::native == std::endian::little, "events are stored little-endian");

using Units = std::array<std::uint16_t, EventQueue::kUnitsPerEvent>;

Units to_units(const tq_event& event) {
  Units units;
  std::memcpy(units.data(), &event, sizeof event);
  return units;
}

}  // namespace

EventQueue::EventQueue(lib_logger& logger) : logger_(logger) {}

bool EventQueue::create() {
  std::lock_guard guard(lock_);
  // A second call keeps the existing ring with its queued events and still reports success.
  if (!fifo_) fifo_ = word_fifo::create(kUnits);
  return fifo_ != nullptr;
}

void EventQueue::destroy() {
  std::lock_guard guard(lock_);
  fifo_.reset();
}

bool EventQueue::exists() const {
  std::lock_guard guard(lock_);
  return fifo_ != nullptr;
}

int EventQueue::post_event(const tq_event& event) {
  if (event.channel < 0 || event.channel > kMaxChannel) return -1;
  // The copy is made before locking, so the lock covers just the ring write.
  const Units units = to_units(event);
  {
    std::lock_guard guard(lock_);
    if (!fifo_) return -1;
    if (fifo_->write(units) == 0) return 0;
  }
  // Logged outside the queue lock: the logger is always the last lock taken.
  logger_.write(kLogError, "Problem writing to global Event Q!\n");
  return -1;
}

int EventQueue::post_event(int code, int channel, int param, int param2) {
  return post_event(tq_event{code, channel, param, param2});
}

int EventQueue::take(tq_event& out) {
  Units units;
  std::lock_guard guard(lock_);
  if (!fifo_ || fifo_->read(units) != 0) return -1;
  std::memcpy(&out, units.data(), sizeof out);
  return 0;
}

int EventQueue::put(const tq_event& event) {
  const Units units = to_units(event);
  std::lock_guard guard(lock_);
  if (!fifo_) return -1;
  fifo_->write(units);
  return 0;
}

std::size_t EventQueue::size() const {
  std::lock_guard guard(lock_);
  // The ring counts units, so 24 stored units are 3 events.
  return fifo_ ? fifo_->count() / kUnitsPerEvent : 0;
}

}  // namespace kelvane::tavolink
