#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/wake_fd.h"
#include "web/client_connection.h"
#include "web/server_limits.h"

namespace kelvane::web {

// One thread that watches every connection between its requests: it reads
// what each sends until the request's line and headers are complete, with
// the body when the head declares its length (within the body limit), and
// hands the connection on to be served. A connection holds no other thread
// meanwhile, so clients that send their heads slowly, or keep their
// connections open idle, cost a socket each and nothing else. Within the
// limits: a head must be complete by its deadline, else the connection is
// closed; a head larger than the limit is refused with 431.
// Sends the refusal of a connection that the server cannot take now (503)
// as far as the socket takes it at once.
void SendServiceUnavailable(int fd);

class RequestHeadReader {
 public:
  // Takes a connection whose `unread` starts with a whole request head;
  // false when it cannot, leaving the connection with the reader, which then
  // refuses it with 503.
  using Ready = std::function<bool(ClientConnection& connection)>;

  RequestHeadReader(const ServerLimits& limits, Ready ready);
  ~RequestHeadReader();  // Stop
  RequestHeadReader(const RequestHeadReader&) = delete;
  RequestHeadReader& operator=(const RequestHeadReader&) = delete;

  // Waits for the next request of `connection`: its first (`first`: the head
  // must be complete within the head deadline from now) or the next on a
  // kept-alive connection (it may idle for the keep-alive time, and its head
  // must be complete within the head deadline from its first byte). After
  // Stop the connection is closed. Any thread.
  void Wait(ClientConnection connection, bool first);
  // Closes every connection it holds and joins its thread.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;

  struct Watched {
    ClientConnection connection;
    Clock::time_point deadline;
    bool head_started = false;  // a byte of the head has come: the head deadline runs
    bool draining = false;      // refused: the rest of what it sends is read and dropped
    std::size_t scanned = 0;    // bytes of `unread` searched for the head's end so far
    std::size_t head_size = 0;  // the head's bytes, once its end has come
    std::size_t body_size = 0;  // the body's bytes that come with it
  };
  struct Incoming {
    ClientConnection connection;
    bool first;
  };

  void Run();
  void Take(Incoming incoming, Clock::time_point now);
  // Reads what `fd` has sent; false when the connection is done with.
  bool ReadFrom(Watched& watched, Clock::time_point now);
  // Hands a complete head on, or refuses one that is too large; false when
  // the connection has left the reader (or is to be closed).
  bool Decide(Watched& watched, Clock::time_point now);
  void Refuse(Watched& watched, std::string_view reply, Clock::time_point now);
  void Forget(int fd);
  void ExpireOld(Clock::time_point now);

  const ServerLimits limits_;
  const Ready ready_;
  platform::UniqueFd epoll_;
  platform::WakeFd wake_;
  std::mutex lock_;  // guards incoming_ and stopping_
  std::vector<Incoming> incoming_;
  bool stopping_ = false;
  // The reader thread's own: the connections it watches, by socket.
  std::unordered_map<int, Watched> watched_;
  std::thread thread_;
};

}  // namespace kelvane::web
