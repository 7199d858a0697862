#pragma once

#include <atomic>

namespace kelvane::tavolink {

// Run states of the library.
enum RunState : int { kRunStopped = 0, kRunRunning = 2, kRunStopping = 4 };

// Whether the library is started, stopping or unloading, and the
// application mode of tq_init: set by the library instance, read by the
// parts that act differently while the library stops.
struct LibraryState {
  std::atomic<bool> initialised{false};
  std::atomic<int> run_state{kRunStopped};
  std::atomic<bool> unloading{false};
  std::atomic<int> app_mode{6};
};

}  // namespace kelvane::tavolink
