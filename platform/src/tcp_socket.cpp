/*
 * Provides IPv4 TCP streams and a listener whose waits end on a timeout or on a wake-up. Blocking
 * is done in wait_ready(), which polls the socket together with the object's wake-up fd; the
 * socket calls themselves are made so that they return at once. Each operation fixes one deadline
 * at its start, so partial sends and retries share a single time budget. A wake-up is not used up
 * by the wait it ends: later waits end the same way until clear_wake() is called.
 */
#include "platform/tcp_socket.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "posix_fd.h"
#include "wait_ready.h"

namespace kelvane::platform {
namespace {

using detail::last_error;

// POSIX lets the two codes differ, so both are tested.
bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// accept() hands over network errors pending on the new connection; they
// concern that connection only, not the listener.
bool connection_gone(int error) {
  switch (error) {
    case ECONNABORTED:
    case EPROTO:
    case ENOPROTOOPT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case EOPNOTSUPP:
      return true;
    // Codes such as EMFILE are not about one connection, so accept() returns them as errors
    // instead of retrying.
    default:
      return false;
  }
}

}  // namespace

// ---- TcpStream ----

TcpStream::TcpStream(int fd) : fd_(fd) {}

TcpStream::~TcpStream() {
  close();
}

// The wake-up fd travels with the socket; the moved-from stream keeps a fresh one.
TcpStream::TcpStream(TcpStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {
  wake_.swap(other.wake_);
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  // Without this test a self-move would close the very socket it should keep.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    // Swapping leaves the other stream with a wake-up object, so it can still be connected or
    // woken. A pending signal moves along with its fd.
    wake_.swap(other.wake_);
  }
  return *this;
}

std::error_code TcpStream::connect(Endpoint to, int timeout_ms) {
  // A stream can be connected again: the earlier socket is dropped first, even if the new attempt
  // then fails.
  close();
  // Non-blocking, so that connect() returns EINPROGRESS at once and the timeout is kept by
  // wait_ready().
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return last_error();
  // Stored before connecting so that close() cleans up on each failure path below.
  fd_ = fd;

  const sockaddr_in sa = to.to_sockaddr();
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) {
      const auto error = last_error();
      close();
      return error;
    }
    std::error_code error;
    switch (detail::wait_ready(fd, POLLOUT, *wake_, detail::Deadline(timeout_ms), error)) {
      case detail::Ready::kReady:
        break;
      case detail::Ready::kTimeout:
        error = std::make_error_code(std::errc::timed_out);
        break;
      case detail::Ready::kWoken:
        error = std::make_error_code(std::errc::operation_canceled);
        break;
      case detail::Ready::kError:
        break;
    }
    if (!error) {
      // Becoming writable only means that the attempt has ended. SO_ERROR tells how: 0 for
      // connected, or a code such as ECONNREFUSED.
      int so_error = 0;
      socklen_t len = sizeof so_error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) {
        error = last_error();
      } else if (so_error != 0) {
        error = std::error_code(so_error, std::system_category());
      }
    }
    if (error) {
      close();
      return error;
    }
  }
  // Back to blocking like an accepted stream; every call here passes MSG_DONTWAIT.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const auto error = last_error();
    close();
    return error;
  }
  return {};
}

void TcpStream::close() {
  if (fd_ >= 0) ::close(fd_);
  // -1 marks the closed state, so a second call or the destructor cannot close a number the system
  // has since given to another file.
  fd_ = -1;
}

Endpoint TcpStream::peer_endpoint() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return Endpoint::from_sockaddr(sa);
}

// Tries to send first and waits only when the socket takes no more, so a pending wake-up does not
// stop data that fits at once. After an error or timeout some of the data may already be sent, and
// the result does not say how much.
std::error_code TcpStream::send_all(std::span<const std::byte> data, int timeout_ms) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  const detail::Deadline deadline(timeout_ms);
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a connection closed by the peer an EPIPE error instead of a SIGPIPE,
    // which would end the process by default.
    const auto sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      // If 4 of 10 bytes were taken, the next pass sends the remaining 6.
      data = data.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && !would_block(errno)) return last_error();
    std::error_code error;
    switch (detail::wait_ready(fd_, POLLOUT, *wake_, deadline, error)) {
      case detail::Ready::kReady:
        break;
      case detail::Ready::kTimeout:
        return std::make_error_code(std::errc::timed_out);
      case detail::Ready::kWoken:
        return std::make_error_code(std::errc::operation_canceled);
      case detail::Ready::kError:
        return error;
    }
  }
  return {};
}

TcpStream::Received TcpStream::receive(std::span<std::byte> buffer, int timeout_ms) {
  Received result;
  if (buffer.empty()) {
    // recv() into nothing returns 0, which would read as the peer closing.
    result.error = std::make_error_code(std::errc::invalid_argument);
    return result;
  }
  const detail::Deadline deadline(timeout_ms);
  for (;;) {
    // Waiting comes first, so a pending wake-up wins over data that has already arrived. A closed
    // stream needs no check of its own: wait_ready() turns a negative fd into bad_file_descriptor.
    const detail::Ready ready = detail::wait_ready(fd_, POLLIN, *wake_, deadline, result.error);
    if (ready != detail::Ready::kReady) {
      result.status = detail::status_without_data<RecvStatus>(ready);
      return result;
    }
    const auto n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) {
      result.status = RecvStatus::kData;
      result.size = static_cast<std::size_t>(n);
      return result;
    }
    if (n == 0) {
      result.status = RecvStatus::kClosed;
      return result;
    }
    // poll() may report data that is gone by the time of the read; waiting again uses what is left
    // of the same deadline.
    if (would_block(errno) || errno == EINTR) continue;
    result.status = RecvStatus::kError;
    result.error = last_error();
    return result;
  }
}

void TcpStream::wake() {
  wake_->signal();
}

void TcpStream::clear_wake() {
  wake_->clear();
}

// ---- TcpListener ----

TcpListener::~TcpListener() {
  close();
}

std::error_code TcpListener::listen(Endpoint local, int backlog) {
  close();
  // Non-blocking so that a connection that vanishes between poll() and
  // accept() cannot block the accepting thread.
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return last_error();
  const int on = 1;
  const sockaddr_in sa = local.to_sockaddr();
  // SO_REUSEADDR has to be set before bind(), where it lets a restarted listener take a port whose
  // old connections are still in TIME_WAIT.
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd.get(), backlog) != 0) {
    return last_error();
  }
  // Until here the UniqueFd owns the socket and closes it on the error return above.
  fd_ = fd.release();
  return {};
}

void TcpListener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Endpoint TcpListener::local_endpoint() const {
  return detail::bound_endpoint(fd_);
}

TcpListener::Accepted TcpListener::accept(int timeout_ms) {
  Accepted result;
  const detail::Deadline deadline(timeout_ms);
  for (;;) {
    const detail::Ready ready = detail::wait_ready(fd_, POLLIN, wake_, deadline, result.error);
    if (ready != detail::Ready::kReady) {
      result.status = detail::status_without_data<AcceptStatus>(ready);
      return result;
    }
    // The accepted socket is blocking (accept4 does not pass O_NONBLOCK on).
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      result.status = AcceptStatus::kAccepted;
      // The move leaves -1 in the temporary, so its destructor does not close the accepted socket.
      result.stream = TcpStream(fd);
      return result;
    }
    if (would_block(errno) || errno == EINTR || connection_gone(errno)) continue;
    result.status = AcceptStatus::kError;
    result.error = last_error();
    return result;
  }
}

void TcpListener::wake() {
  wake_.signal();
}

void TcpListener::clear_wake() {
  wake_.clear();
}

}  // namespace kelvane::platform
