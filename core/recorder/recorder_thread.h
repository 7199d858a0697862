#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace kelvane::core {

class Recorder;

// The two tick periods of a recorder thread.
struct TickIntervals {
  std::chrono::milliseconds tick{50};
  std::chrono::milliseconds second_tick{5000};
};

// Ticks a Recorder on a thread of its own, so that no face waits for a tick:
// Tick every 50 ms and SecondTick every 5 s on monotonic deadlines, and the
// commands posted by other threads run on it between ticks, in the order
// they were posted. A tick that comes late moves to the next deadline ahead
// instead of being followed by a burst of the ticks it missed.
//
// Stop() before Recorder::ShutDown, which then runs on the caller's thread.
// While the thread does not run (before Start, after Stop) posted work runs
// at once on the poster's thread, so a face uses one path whether the
// recorder ticks here or on the face's own timers.
//
// The recorder's notifications (and its log lines) are then called on this
// thread: set them before Start.
class RecorderThread {
 public:
  // Told what an exception that a tick or a posted command threw said; the
  // thread carries on.
  using ErrorHandler = std::function<void(std::string_view what)>;

  // Ticks `recorder`; a failure goes to its system log.
  explicit RecorderThread(Recorder& recorder, TickIntervals intervals = {});
  // Runs `tick` and `second_tick`; a failure goes to `on_error` (may be empty).
  RecorderThread(std::function<void()> tick, std::function<void()> second_tick,
                 TickIntervals intervals = {}, ErrorHandler on_error = {});
  ~RecorderThread();
  RecorderThread(const RecorderThread&) = delete;
  RecorderThread& operator=(const RecorderThread&) = delete;

  // Starts the thread; the first ticks come one period after this call.
  // Nothing happens when it runs already.
  void Start();
  // Runs the work posted so far, ends the loop and joins the thread; at
  // once when it does not run.
  void Stop();
  bool Running() const;
  // Whether the caller is the thread that ticks.
  bool OnThread() const;

  // Runs `work` on the thread after what was posted before it, without
  // waiting for it; at once on this thread when the thread does not run.
  void Post(std::function<void()> work);

 private:
  void Loop();
  // Runs one tick or posted command; an exception goes to the error handler.
  void Guarded(const std::function<void()>& work);

  std::function<void()> tick_;
  std::function<void()> second_tick_;
  TickIntervals intervals_;
  ErrorHandler on_error_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
  bool running_ = false;  // the loop takes posted work
  bool stop_ = false;
  std::thread thread_;
  std::thread::id thread_id_;
};

}  // namespace kelvane::core
