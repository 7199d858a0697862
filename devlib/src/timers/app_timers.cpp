/*
 * Keeps the timers in a table by handle, and the handles of running ones in a separate list, so
 * that a scan visits only those. One lock guards both, and a timer's active flag is true exactly
 * while its handle is in the list. An expired timer stays in the table and can be started again
 * until it is closed.
 */
#include "timers/app_timers.h"

#include "base/event_queue.h"
#include "base/lib_logger.h"

namespace kelvane::tavolink {

AppTimers::AppTimers(EventQueue& events, lib_logger& logger, const platform::Clock& clock)
    : events_(events), logger_(logger), clock_(clock) {}

// Call with lock_ held; the pointer is good until the timer is erased.
AppTimers::Timer* AppTimers::find(Handle handle) {
  const auto it = timers_.find(handle);
  return it == timers_.end() ? nullptr : &it->second;
}

void AppTimers::deactivate(Handle handle, Timer& timer) {
  if (!timer.active) return;
  timer.active = false;
  active_.remove(handle);
}

AppTimers::Handle AppTimers::open(int channel, int user_value, int period_ms) {
  std::lock_guard guard(lock_);
  const Handle handle = next_handle_++;
  timers_.emplace(handle, Timer{channel, user_value, period_ms, 0, false});
  return handle;
}

int AppTimers::start(Handle handle) {
  std::lock_guard guard(lock_);
  Timer* timer = find(handle);
  if (!timer) return -1;
  // Starting a running timer changes nothing; restart is what moves its start time.
  if (!timer->active) {
    timer->active = true;
    timer->start = clock_.tick();
    active_.push_front(handle);
  }
  return 0;
}

int AppTimers::stop(Handle handle) {
  std::lock_guard guard(lock_);
  Timer* timer = find(handle);
  if (!timer) return -1;
  deactivate(handle, *timer);
  return 0;
}

int AppTimers::restart(Handle handle) {
  std::lock_guard guard(lock_);
  Timer* timer = find(handle);
  if (!timer) return -1;
  if (timer->active) timer->start = clock_.tick();
  return 0;
}

int AppTimers::change_period(Handle handle, int period_ms) {
  std::lock_guard guard(lock_);
  Timer* timer = find(handle);
  if (!timer) return -1;
  // The start time stays: a timer 500 ms into its run and cut to 300 expires at the next scan.
  timer->period_ms = period_ms;
  return 0;
}

int AppTimers::close(Handle handle) {
  std::lock_guard guard(lock_);
  Timer* timer = find(handle);
  if (!timer) return -1;
  // Must come before the erase, or scan would look up a listed handle that has no timer.
  deactivate(handle, *timer);
  timers_.erase(handle);
  return 0;
}

int AppTimers::scan() {
  std::lock_guard guard(lock_);
  const platform::Tick now = clock_.tick();
  int expired = 0;
  for (auto it = active_.begin(); it != active_.end();) {
    Timer& timer = timers_.at(*it);
    const auto elapsed = static_cast<std::int64_t>(platform::ticks_since(timer.start, now));
    // A timer expires only once more than its period has passed. The signed comparison lets a
    // negative period expire at the next scan.
    if (elapsed <= timer.period_ms) {
      ++it;
      continue;
    }
    timer.active = false;
    it = active_.erase(it);
    ++expired;
    // A full queue loses the event; the timer has run out all the same.
    events_.post_event(tq_event{TQEV_TIMEREXP, timer.channel, timer.user_value, 0});
    if (event_log_) logger_.write(kLogDebug, "Event TQEV_TIMEREXP generated.");
  }
  return expired;
}

void AppTimers::start_scanner() {
  scanner_.start_periodic("tq-timers", kScanPeriodMs, [this] { scan(); });
}

bool AppTimers::stop_scanner(int timeout_ms) {
  return scanner_.stop(timeout_ms);
}

void AppTimers::clear() {
  std::lock_guard guard(lock_);
  // next_handle_ is not reset, so that old handles never match new timers.
  timers_.clear();
  active_.clear();
}

std::size_t AppTimers::active_count() const {
  std::lock_guard guard(lock_);
  return active_.size();
}

}  // namespace kelvane::tavolink
