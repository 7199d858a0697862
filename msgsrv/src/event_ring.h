#pragma once

#include <memory>
#include <mutex>

#include "records.h"

namespace kelvane::mendro {

class WordFifo;

// The host's event queue: 2048 16-bit units, eight per event, so at most 255
// events. Several threads post, the host takes; one lock guards both.
class EventRing {
 public:
  static constexpr int kUnits = 2048;

  EventRing();
  ~EventRing();

  // False when the ring cannot be allocated.
  bool create();
  void destroy();
  bool exists() const;

  // -1 when the channel is outside 0 .. 199, the ring does not exist or is
  // full (the event is dropped); else 0.
  int post(const Event& event);
  // False when nothing is queued or the ring does not exist.
  bool take(Event* event);

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<WordFifo> fifo_;
};

}  // namespace kelvane::mendro
