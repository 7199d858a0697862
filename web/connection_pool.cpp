/*
 * Connections pass through a queue under one lock, and worker threads serve them outside it.
 * TryPost appends a connection and starts or wakes a thread, Work takes the oldest one, and
 * Shutdown's flag ends both.
 */
#include "web/connection_pool.h"

#include <utility>

namespace kelvane::web {

ConnectionPool::ConnectionPool(std::size_t max_threads, std::size_t max_waiting, Serve serve)
    : max_threads_(max_threads), max_waiting_(max_waiting), serve_(std::move(serve)) {}

ConnectionPool::~ConnectionPool() {
  Shutdown();
}

bool ConnectionPool::TryPost(ClientConnection& connection) {
  std::lock_guard lock(lock_);
  if (stopping_) return false;
  // Requests already waiting are waiting for the idle threads too.
  const bool thread_free = idle_ > waiting_.size();
  const bool can_grow = threads_.size() < max_threads_;
  // The bound counts only when no thread is free and none can be added. Leaving before the move
  // keeps the caller's connection whole.
  if (!thread_free && !can_grow && waiting_.size() >= max_waiting_) return false;
  waiting_.push_back(std::move(connection));
  if (!thread_free && can_grow) threads_.emplace_back([this] { Work(); });
  wake_.notify_one();
  return true;
}

void ConnectionPool::Shutdown() {
  // Both are swapped out so that the joins run without the lock, which Work needs to see the flag;
  // a second call finds nothing to join.
  std::vector<std::thread> threads;
  std::deque<ClientConnection> dropped;
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
    threads.swap(threads_);
    dropped.swap(waiting_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads)
    thread.join();
}

void ConnectionPool::Work() {
  for (;;) {
    ClientConnection connection;
    {
      std::unique_lock lock(lock_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      --idle_;
      if (stopping_) return;
      connection = std::move(waiting_.front());
      waiting_.pop_front();
    }
    serve_(std::move(connection));
  }
}

}  // namespace kelvane::web
