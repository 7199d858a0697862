/*
 * Implements a wake-up signal on an eventfd and the timed poll() that socket waits are built on.
 * signal() makes the eventfd readable, wait_ready() watches it beside the socket without reading
 * it, and clear() resets it, so a signal sent before a wait still ends that wait.
 */
#include "platform/wake_fd.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "wait_ready.h"

namespace kelvane::platform {

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeFd::~WakeFd() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeFd::signal() {
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) is still signalled; nothing else can fail here.
  [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
}

void WakeFd::clear() {
  // One read takes the counter to 0 however many signals were added, and returns at once if there
  // were none.
  std::uint64_t value = 0;
  [[maybe_unused]] const auto n = ::read(fd_, &value, sizeof value);
}

namespace detail {

Deadline::Deadline(int timeout_ms)
    : bounded_(timeout_ms >= 0),
      end_(std::chrono::steady_clock::now() +
           std::chrono::milliseconds(bounded_ ? timeout_ms : 0)) {}

int Deadline::remaining_ms() const {
  if (!bounded_) return -1;
  const auto left = end_ - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // With 0.4 ms left this gives 1; rounding down to 0 would report a timeout too early.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

Ready wait_ready(int fd, short events, const WakeFd& wake, const Deadline& deadline,
                 std::error_code& error) {
  if (fd < 0) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return Ready::kError;
  }
  for (;;) {
    pollfd fds[2] = {{wake.fd(), POLLIN, 0}, {fd, events, 0}};
    // The time left is worked out anew on each pass, so interruptions by signals do not lengthen
    // the wait.
    const int n = ::poll(fds, 2, deadline.remaining_ms());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::error_code(errno, std::system_category());
      return Ready::kError;
    }
    if (fds[0].revents != 0) return Ready::kWoken;
    if (fds[1].revents & POLLNVAL) {
      error = std::make_error_code(std::errc::bad_file_descriptor);
      return Ready::kError;
    }
    // Errors and hang-ups count as ready: the following call reports them.
    if (fds[1].revents != 0) return Ready::kReady;
    if (n == 0) return Ready::kTimeout;
  }
}

}  // namespace detail
}  // namespace kelvane::platform
