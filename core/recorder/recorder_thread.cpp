/*
 * Runs a recorder's two tick functions and the work posted by other threads on one thread. Post
 * puts work in a queue under the mutex and wakes Loop, which empties the queue first and then runs
 * whichever ticks are due. Stop sets a flag that Loop honours only once the queue is empty, then
 * joins. The mutex guards the flags, the queue and the thread id, and is released while ticks or
 * work run, so these may call Post themselves.
 */
#include "core/recorder/recorder_thread.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "core/config/logs.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"

namespace kelvane::core {
namespace {

using Steady = std::chrono::steady_clock;

// The first deadline of the period's grid after `now`: a late tick skips
// the deadlines it missed rather than running them one after the other.
Steady::time_point NextDeadline(Steady::time_point deadline, Steady::duration period,
                                Steady::time_point now) {
  deadline += period;
  // With a period of 50 ms, a deadline at 100 and now at 230, the step gives 150, then 80 / 50 + 1
  // = 2 more periods, so 250. A deadline equal to now also moves on, which keeps the result
  // strictly ahead.
  if (deadline <= now) deadline += period * ((now - deadline) / period + 1);
  return deadline;
}

}  // namespace

RecorderThread::RecorderThread(Recorder& recorder, TickIntervals intervals)
    : RecorderThread(
          [&recorder] { recorder.Tick(); }, [&recorder] { recorder.SecondTick(); }, intervals,
          [&recorder](std::string_view what) {
            recorder.State().logs.LogMessage("Recorder thread: " + std::string(what), kLogError);
          }) {}

RecorderThread::RecorderThread(std::function<void()> tick, std::function<void()> second_tick,
                               TickIntervals intervals, ErrorHandler on_error)
    : tick_(std::move(tick)),
      second_tick_(std::move(second_tick)),
      intervals_(intervals),
      on_error_(std::move(on_error)) {}

RecorderThread::~RecorderThread() {
  Stop();
}

void RecorderThread::Start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  stop_ = false;
  running_ = true;
  // The loop waits for this lock, so it sees its id set.
  thread_ = std::thread([this] { Loop(); });
  thread_id_ = thread_.get_id();
}

void RecorderThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    // A thread never started or already joined ends here, so a second Stop and the destructor
    // after a Stop do nothing.
    if (!thread_.joinable()) return;
    stop_ = true;
  }
  wake_.notify_one();
  // Joined without the mutex, because Loop needs it to drain the queue and clear running_. A tick
  // or posted work must not call Stop, as a thread cannot join itself.
  thread_.join();
  std::lock_guard lock(mutex_);
  thread_id_ = {};
}

bool RecorderThread::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool RecorderThread::OnThread() const {
  std::lock_guard lock(mutex_);
  return running_ && std::this_thread::get_id() == thread_id_;
}

void RecorderThread::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      posted_.push_back(std::move(work));
      wake_.notify_one();
      return;
    }
  }
  // Reached with the mutex released, so the work may call Post or Running without a deadlock.
  Guarded(work);
}

void RecorderThread::Guarded(const std::function<void()>& work) {
  try {
    if (work) work();
  } catch (const std::exception& e) {
    try {
      if (on_error_) on_error_(e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      if (on_error_) on_error_("unknown exception");
    } catch (...) {
    }
  }
}

void RecorderThread::Loop() {
  const Steady::time_point start = Steady::now();
  Steady::time_point next_tick = start + intervals_.tick;
  Steady::time_point next_second = start + intervals_.second_tick;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_until(lock, std::min(next_tick, next_second),
                     [this] { return stop_ || !posted_.empty(); });
    while (!posted_.empty()) {
      // The whole queue is taken in one swap; work posted while the batch runs lands in posted_
      // and is picked up by the next round, still in order.
      std::deque<std::function<void()>> batch;
      batch.swap(posted_);
      lock.unlock();
      for (const auto& work : batch)
        Guarded(work);
      lock.lock();
    }
    // The queue is empty under the lock: from here on posts run on their own thread.
    if (stop_) {
      running_ = false;
      return;
    }
    lock.unlock();
    if (Steady::now() >= next_tick) {
      Guarded(tick_);
      next_tick = NextDeadline(next_tick, intervals_.tick, Steady::now());
    }
    if (Steady::now() >= next_second) {
      Guarded(second_tick_);
      next_second = NextDeadline(next_second, intervals_.second_tick, Steady::now());
    }
    lock.lock();
  }
}

}  // namespace kelvane::core
