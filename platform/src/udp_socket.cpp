#include "platform/udp_socket.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <shared_mutex>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "posix_fd.h"
#include "wait_ready.h"

namespace kelvane::platform {
namespace {

using detail::last_error;

// Voice arrives at tens of thousands of datagrams a second; a deep queue rides
// out a busy moment of the receiving thread.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

void enlarge_receive_buffer(int fd) {
  const int size = kReceiveBufferBytes;
  // The forced form passes the system's cap when the process may do so.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
}

}  // namespace

UdpSocket::~UdpSocket() {
  close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept {
  std::unique_lock theirs(other.use_lock_);
  fd_.store(other.fd_.exchange(-1));
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    std::scoped_lock both(use_lock_, other.use_lock_);
    close_fd();
    fd_.store(other.fd_.exchange(-1));
  }
  return *this;
}

std::error_code UdpSocket::open(Endpoint local, bool broadcast) {
  close();
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return last_error();
  // No SO_REUSEADDR: a port in use must fail so that the caller can try another.
  const int on = 1;
  if (broadcast && ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    return last_error();
  }
  enlarge_receive_buffer(fd.get());
  const sockaddr_in sa = local.to_sockaddr();
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    return last_error();
  }
  std::unique_lock use(use_lock_);
  close_fd();
  fd_.store(fd.release());
  return {};
}

void UdpSocket::close() {
  std::unique_lock use(use_lock_);
  close_fd();
}

// Under the use lock, held alone.
void UdpSocket::close_fd() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

Endpoint UdpSocket::local_endpoint() const {
  std::shared_lock use(use_lock_);
  return detail::bound_endpoint(fd_.load());
}

std::error_code UdpSocket::send_to(std::span<const std::byte> data, Endpoint to) {
  std::shared_lock use(use_lock_);
  const int fd = fd_.load();
  if (fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  const sockaddr_in sa = to.to_sockaddr();
  for (;;) {
    const auto sent = ::sendto(fd, data.data(), data.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (sent >= 0) {
      if (static_cast<std::size_t>(sent) != data.size()) {
        return std::make_error_code(std::errc::message_size);
      }
      return {};
    }
    if (errno != EINTR) return last_error();
  }
}

UdpSocket::Received UdpSocket::receive(std::span<std::byte> buffer, int timeout_ms) {
  Received result;
  const detail::Deadline deadline(timeout_ms);
  for (;;) {
    // The wait holds no lock, so that close() never waits for a datagram; a
    // descriptor closed meanwhile is caught below, before it is read.
    const int polled = fd_.load();
    const detail::Ready ready = detail::wait_ready(polled, POLLIN, wake_, deadline, result.error);
    if (ready != detail::Ready::kReady) {
      result.status = detail::status_without_data<RecvStatus>(ready);
      return result;
    }
    std::shared_lock use(use_lock_);
    const int fd = fd_.load();
    if (fd != polled) {
      result.status = RecvStatus::kError;
      result.error = std::make_error_code(std::errc::bad_file_descriptor);
      return result;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC gives the datagram's full length; the rest of a longer one is dropped.
    const auto n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                              reinterpret_cast<sockaddr*>(&sa), &len);
    if (n >= 0) {
      result.status = RecvStatus::kData;
      result.size = std::min(static_cast<std::size_t>(n), buffer.size());
      result.from = Endpoint::from_sockaddr(sa);
      return result;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
    result.status = RecvStatus::kError;
    result.error = last_error();
    return result;
  }
}

void UdpSocket::wake() {
  wake_.signal();
}

void UdpSocket::clear_wake() {
  wake_.clear();
}

}  // namespace kelvane::platform
