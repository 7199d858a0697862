#pragma once

#include <condition_variable>
#include <mutex>

namespace kelvane::platform {

// A Windows-style event: manual-reset stays signalled until reset();
// auto-reset releases one waiter and clears itself.
class Event {
 public:
  enum class Reset { kManual, kAuto };
  explicit Event(Reset mode = Reset::kManual, bool initially_set = false);

  void set();
  void reset();
  bool is_set() const;
  // True when signalled within `timeout_ms` (-1: wait without bound).
  bool wait(int timeout_ms = -1);

 private:
  const Reset mode_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;
};

}  // namespace kelvane::platform
