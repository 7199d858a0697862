#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/worker.h"

namespace kelvane::tavolink {

class EventQueue;
class lib_logger;

// The host's one-shot timers. A handle is an id from a table, never reused,
// so a closed or stale handle (also one from before a restart of the
// library) is refused instead of touching freed memory. A scanner runs every
// 20 ms and queues TQEV_TIMEREXP for every timer that ran out.
class AppTimers {
 public:
  using Handle = std::uintptr_t;
  static constexpr int kScanPeriodMs = 20;

  AppTimers(EventQueue& events, lib_logger& logger, const platform::Clock& clock);

  // The "Event TQEV_TIMEREXP generated." debug line.
  void set_event_log(bool on) { event_log_ = on; }

  // A new inactive timer; its handle (never 0).
  Handle open(int channel, int user_value, int period_ms);
  // Each returns -1 for an unknown handle, else 0.
  int start(Handle handle);
  int stop(Handle handle);
  // Sets the start of an active timer to now; an inactive one stays inactive.
  int restart(Handle handle);
  int change_period(Handle handle, int period_ms);
  int close(Handle handle);
  // 0, 1, 2 ... (not locked, as the host calls it from its one thread).
  int unique_id() { return unique_id_++; }

  // One pass of the scanner: every active timer whose period has passed
  // expires. Returns the number that expired.
  int scan();
  void start_scanner();
  bool stop_scanner(int timeout_ms);
  // Every timer is forgotten: their handles become stale.
  void clear();
  std::size_t active_count() const;

 private:
  struct Timer {
    int channel = 0;
    int user_value = 0;
    int period_ms = 0;
    platform::Tick start = 0;
    bool active = false;
  };
  Timer* find(Handle handle);
  void deactivate(Handle handle, Timer& timer);

  EventQueue& events_;
  lib_logger& logger_;
  const platform::Clock& clock_;
  std::atomic<bool> event_log_{false};
  std::atomic<int> unique_id_{0};

  mutable std::mutex lock_;
  Handle next_handle_ = 1;
  std::unordered_map<Handle, Timer> timers_;
  std::list<Handle> active_;  // newest first
  platform::Worker scanner_;
};

}  // namespace kelvane::tavolink
