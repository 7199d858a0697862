#include "web/request_head_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>

#include <sys/epoll.h>
#include <sys/socket.h>

namespace kelvane::web {
namespace {

// How often deadlines are checked: they are kept to about this much.
constexpr auto kSweepEvery = std::chrono::milliseconds(100);
// Bytes read from one connection per turn, so that one fast sender cannot
// hold up the others.
constexpr std::size_t kReadPiece = 16 * 1024;
// A refused connection is drained for this long at most, and for this many
// bytes, before it is closed: closing with unread bytes would reset the
// connection and lose the reply on its way.
constexpr auto kDrainFor = std::chrono::seconds(2);
constexpr std::size_t kDrainBytes = 1024 * 1024;

// The bytes of body that come with the head `head`: its Content-Length when
// that is one number within `limit`; 0 for any other head, whose body (if
// any) is left to the HTTP layer: one it refuses, one sent in chunks, and
// one that waits for "100 Continue" before it comes.
std::size_t DeclaredBody(std::string_view head, std::size_t limit) {
  std::size_t length = 0;
  bool found = false;
  while (!head.empty()) {
    const std::size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const auto named = [name](std::string_view wanted) {
      return name.size() == wanted.size() &&
             std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
             });
    };
    if (named("expect") || named("transfer-encoding")) return 0;
    if (!named("content-length")) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
      value.remove_suffix(1);
    std::size_t parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (error != std::errc() || end != value.data() + value.size() || found) return 0;
    length = parsed;
    found = true;
  }
  return length <= limit ? length : 0;
}

constexpr std::string_view kTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\n"
    "Content-Length: 31\r\nConnection: close\r\n\r\nRequest Header Fields Too Large";
constexpr std::string_view kUnavailable =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 19\r\n"
    "Connection: close\r\n\r\nService Unavailable";

// Sends what the socket takes now; a refusal is short and never waited on.
void SendNow(int fd, std::string_view reply) {
  while (!reply.empty()) {
    const ssize_t n = ::send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) return;
    reply.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void SendServiceUnavailable(int fd) {
  SendNow(fd, kUnavailable);
}

RequestHeadReader::RequestHeadReader(const ServerLimits& limits, Ready ready)
    : limits_(limits), ready_(std::move(ready)), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_.fd();
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.fd(), &event);
  thread_ = std::thread([this] { Run(); });
}

RequestHeadReader::~RequestHeadReader() {
  Stop();
}

void RequestHeadReader::Wait(ClientConnection connection, bool first) {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return;  // the connection closes here
    incoming_.push_back({std::move(connection), first});
  }
  wake_.signal();
}

void RequestHeadReader::Stop() {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.signal();
  if (thread_.joinable()) thread_.join();
  watched_.clear();
  std::lock_guard guard(lock_);
  incoming_.clear();
}

void RequestHeadReader::Run() {
  std::array<epoll_event, 256> events;
  Clock::time_point last_sweep = Clock::now();
  for (;;) {
    const int ready = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()),
                                   static_cast<int>(kSweepEvery.count()));
    if (ready < 0 && errno != EINTR) return;  // no epoll set: nothing can be watched
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < ready; ++i) {
      const int fd = events[static_cast<std::size_t>(i)].data.fd;
      if (fd == wake_.fd()) {
        wake_.clear();
        std::vector<Incoming> taken;
        {
          std::lock_guard guard(lock_);
          if (stopping_) return;
          taken.swap(incoming_);
        }
        for (Incoming& incoming : taken)
          Take(std::move(incoming), now);
        continue;
      }
      const auto found = watched_.find(fd);
      if (found == watched_.end()) continue;
      if (!ReadFrom(found->second, now)) Forget(fd);
    }
    if (now - last_sweep >= kSweepEvery) {
      ExpireOld(now);
      last_sweep = now;
    }
  }
}

void RequestHeadReader::Take(Incoming incoming, Clock::time_point now) {
  Watched watched{std::move(incoming.connection), {}};
  // Bytes that came with the last request may hold the next one already.
  watched.head_started = incoming.first || !watched.connection.unread.empty();
  watched.deadline = now + (watched.head_started ? limits_.head_deadline : limits_.keep_alive);
  if (!watched.connection.unread.empty() && !Decide(watched, now)) return;
  const int fd = watched.connection.socket.get();
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.fd = fd;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) return;  // closed here
  watched_.insert_or_assign(fd, std::move(watched));
}

bool RequestHeadReader::ReadFrom(Watched& watched, Clock::time_point now) {
  // Read into the thread's own buffer: a connection keeps only what it sent.
  std::array<char, kReadPiece> piece;
  ssize_t n = -1;
  do {
    n = ::recv(watched.connection.socket.get(), piece.data(), piece.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) return false;  // the client closed (or finished sending what is drained)
  if (watched.draining) {
    watched.scanned += static_cast<std::size_t>(n);
    return watched.scanned < kDrainBytes;
  }
  watched.connection.unread.append(piece.data(), static_cast<std::size_t>(n));
  if (!watched.head_started) {
    watched.head_started = true;
    watched.deadline = now + limits_.head_deadline;
  }
  return Decide(watched, now);
}

bool RequestHeadReader::Decide(Watched& watched, Clock::time_point now) {
  std::string& unread = watched.connection.unread;
  if (watched.head_size == 0) {
    // The head ends with an empty line; the last three bytes searched may
    // start it.
    const std::size_t from = watched.scanned >= 3 ? watched.scanned - 3 : 0;
    const std::size_t end = unread.find("\r\n\r\n", from);
    watched.scanned = unread.size();
    if (end == std::string::npos && unread.size() <= limits_.max_head_bytes) return true;
    if (end == std::string::npos || end + 4 > limits_.max_head_bytes) {
      Refuse(watched, kTooLarge, now);
      return true;
    }
    watched.head_size = end + 4;
    watched.body_size =
        DeclaredBody(std::string_view(unread).substr(0, watched.head_size), limits_.max_body_bytes);
  }
  if (unread.size() < watched.head_size + watched.body_size) return true;  // the body comes
  const int fd = watched.connection.socket.get();
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
  if (ready_(watched.connection)) return false;  // it has left the reader
  // Every worker is busy and enough requests wait: refused at once.
  SendNow(fd, kUnavailable);
  return false;
}

void RequestHeadReader::Refuse(Watched& watched, std::string_view reply, Clock::time_point now) {
  const int fd = watched.connection.socket.get();
  SendNow(fd, reply);
  ::shutdown(fd, SHUT_WR);
  watched.connection.unread.clear();
  watched.connection.unread.shrink_to_fit();
  watched.draining = true;
  watched.scanned = 0;
  watched.deadline = now + kDrainFor;
}

void RequestHeadReader::Forget(int fd) {
  // Closing the socket takes it out of the epoll set.
  watched_.erase(fd);
}

void RequestHeadReader::ExpireOld(Clock::time_point now) {
  for (auto it = watched_.begin(); it != watched_.end();) {
    it = it->second.deadline <= now ? watched_.erase(it) : std::next(it);
  }
}

}  // namespace kelvane::web
