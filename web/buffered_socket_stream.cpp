/*
 * Lets httplib read and write a client socket with time-outs, beginning with bytes received
 * earlier. read serves connection_.unread first and only moves taken_ forward; the destructor
 * erases the used part in one go, so the connection must outlive the stream. Socket transfers wait
 * with poll and then make a non-blocking call, going round again if the readiness has vanished by
 * then.
 */
#include "web/buffered_socket_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "web/client_connection.h"

namespace kelvane::web {
namespace {

void AddressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  // Other address families leave ip empty and port untouched, which is why the callers set port to
  // 0 first.
  ip = text;
}

}  // namespace

BufferedSocketStream::BufferedSocketStream(ClientConnection& connection,
                                           std::chrono::milliseconds timeout)
    : connection_(connection), timeout_(timeout) {}

BufferedSocketStream::~BufferedSocketStream() {
  connection_.unread.erase(0, taken_);
}

bool BufferedSocketStream::Wait(short events) const {
  pollfd entry{connection_.socket.get(), events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, static_cast<int>(timeout_.count()));
    // A hang-up or an error counts as ready, so that the next recv or send reports it at once.
    if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool BufferedSocketStream::is_readable() const {
  // poll cannot see bytes that have already left the socket. Without the first test, a request
  // body read ahead in full would look like a silent client.
  return taken_ < connection_.unread.size() || Wait(POLLIN);
}

bool BufferedSocketStream::is_writable() const {
  return Wait(POLLOUT);
}

ssize_t BufferedSocketStream::read(char* ptr, size_t size) {
  if (taken_ < connection_.unread.size()) {
    // With 10 bytes unread and 4 of them taken, a call for 100 returns 6; the socket is not asked
    // for the rest.
    const std::size_t n = std::min(size, connection_.unread.size() - taken_);
    std::memcpy(ptr, connection_.unread.data() + taken_, n);
    taken_ += n;
    return static_cast<ssize_t>(n);
  }
  for (;;) {
    if (!Wait(POLLIN)) return -1;
    const ssize_t n = ::recv(connection_.socket.get(), ptr, size, MSG_DONTWAIT);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
  }
}

ssize_t BufferedSocketStream::write(const char* ptr, size_t size) {
  // A slow reader gets as much as its window takes; httplib writes the rest
  // after the next wait, so no write blocks longer than the time-out.
  for (;;) {
    if (!Wait(POLLOUT)) return -1;
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, where SIGPIPE would
    // by default end the process.
    const ssize_t n = ::send(connection_.socket.get(), ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
  }
}

void BufferedSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  port = 0;
  if (::getpeername(connection_.socket.get(), reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
    AddressOf(addr, ip, port);
  } else {
    // getpeername can fail once the peer has gone; the address kept in the connection still names
    // it, with port 0.
    ip = connection_.address;
  }
}

void BufferedSocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  port = 0;
  ip.clear();
  if (::getsockname(connection_.socket.get(), reinterpret_cast<sockaddr*>(&addr), &size) == 0)
    AddressOf(addr, ip, port);
}

socket_t BufferedSocketStream::socket() const {
  return connection_.socket.get();
}

}  // namespace kelvane::web
