/*
 * Runs a function in a forked child and collects its result through a pipe. The child writes the
 * bytes and reports success by exit status 0; the parent reads until end of file or the deadline,
 * then reaps the child. The bytes count only if both the time limit and the exit status are met.
 */
#include "core/phonebook/child_process_read.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvane::core {
namespace {

// The two ends of a pipe, closed when they go.
class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_.data(), O_CLOEXEC) != 0) fds_ = {-1, -1};
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    // Marking the end as closed lets the destructor run after an early CloseWrite without closing
    // a descriptor number that has since been reused.
    fd = -1;
  }
  std::array<int, 2> fds_{-1, -1};
};

// The child's side: only the work, its bytes into the pipe, and _exit, so
// that nothing of the parent's (its threads' objects, atexit handlers,
// buffered streams) runs twice.
[[noreturn]] void RunChild(const std::function<std::string()>& work, int out) {
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDERR_FILENO);
  // Stays 1 when the work throws or a write fails, so the parent discards a partial result.
  int status = 1;
  try {
    const std::string bytes = work();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(out, bytes.data() + sent, bytes.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (sent == bytes.size()) status = 0;
  } catch (...) {
  }
  ::_exit(status);
}

}  // namespace

std::optional<std::string> RunInChildProcess(const std::function<std::string()>& work,
                                             std::chrono::milliseconds limit) {
  Pipe pipe;
  if (!pipe.ok()) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) RunChild(work, pipe.write_end());
  // The parent must drop its own write end, or the read below would never see end of file after
  // the child exits.
  pipe.CloseWrite();

  std::string bytes;
  bool in_time = true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::array<char, 65536> buffer;
  for (;;) {
    // Rounded down, so less than one millisecond left already counts as out of time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    pollfd readable{pipe.read_end(), POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline is checked above
    const ssize_t n = ::read(pipe.read_end(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  // Must come before waitpid, which would otherwise wait for as long as the work keeps running.
  if (!in_time) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return bytes;
}

}  // namespace kelvane::core
