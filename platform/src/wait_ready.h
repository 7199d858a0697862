#pragma once

#include <chrono>
#include <system_error>

#include "platform/wake_fd.h"

namespace kelvane::platform::detail {

// A point in time that a wait of `timeout_ms` ends at (-1: never).
class Deadline {
 public:
  explicit Deadline(int timeout_ms);
  // Milliseconds left for poll(), rounded up so that a wait never ends early;
  // -1 when unbounded.
  int remaining_ms() const;

 private:
  bool bounded_;
  std::chrono::steady_clock::time_point end_;
};

enum class Ready { kReady, kTimeout, kWoken, kError };

// Waits with poll() until `fd` has `events`, `wake` is signalled (which wins)
// or the deadline passes. Retries after EINTR.
Ready wait_ready(int fd, short events, const WakeFd& wake, const Deadline& deadline,
                 std::error_code& error);

// The status a receive or accept ends with when its wait found no data:
// `Status` names kTimeout, kWoken and kError.
template <class Status>
Status status_without_data(Ready ready) {
  switch (ready) {
    case Ready::kTimeout:
      return Status::kTimeout;
    case Ready::kWoken:
      return Status::kWoken;
    default:
      return Status::kError;
  }
}

}  // namespace kelvane::platform::detail
