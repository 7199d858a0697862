#pragma once

#include <memory>
#include <mutex>

#include "base/ring_fifo.h"
#include "tavolink.h"

namespace kelvane::tavolink {

class lib_logger;

// The library's one queue of events for the host: a word_fifo of 8192 units,
// eight units per event, so at most 1023 events. A full queue loses the new
// event and keeps the older ones. Every access takes the event-queue lock
// around one whole event.
class EventQueue {
 public:
  static constexpr std::size_t kUnits = 8192;
  static constexpr std::size_t kUnitsPerEvent = sizeof(tq_event) / 2;
  static constexpr int kMaxChannel = 959;

  explicit EventQueue(lib_logger& logger);

  // False when the ring could not be allocated.
  bool create();
  // Frees the ring; later calls fail as before create().
  void destroy();
  bool exists() const;

  // The library's way to queue an event: -1 for a channel outside 0..959, a
  // missing queue, or a full queue (logged); else 0.
  int post_event(const tq_event& event);
  int post_event(int code, int channel, int param, int param2);
  // Takes the oldest event into `out`; -1 (and `out` untouched) when there is
  // none or no queue.
  int take(tq_event& out);
  // The host's own events: a full queue drops the event silently. -1 only
  // when there is no queue.
  int put(const tq_event& event);
  std::size_t size() const;

 private:
  lib_logger& logger_;
  mutable std::mutex lock_;
  std::unique_ptr<word_fifo> fifo_;
};

}  // namespace kelvane::tavolink
