/*
 * Starts a program with posix_spawn and gathers its output through two pipes. Only pump() reads
 * from them; read_line() and wait() call it until they have what they need or their deadline
 * passes, so lines skipped by one stay in the shared buffers. Once exit_code_ is set the child has
 * been reaped, and pid_ must not be signalled again because the system may reuse the number.
 */
#include "child_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll() takes a negative timeout as "wait forever".
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The test's environment with `changes` applied, as NAME=VALUE strings.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> vars;
  const auto add = [&vars](const std::string& entry) {
    const auto eq = entry.find('=');
    // Keyed by name, so a later entry replaces an earlier one. "NAME=" sets an empty value and
    // does not remove the variable; an entry without '=' is dropped.
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry;
  };
  for (char** e = environ; *e != nullptr; ++e)
    add(*e);
  for (const auto& entry : changes)
    add(entry);
  std::vector<std::string> out;
  for (auto& [name, entry] : vars)
    out.push_back(std::move(entry));
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the pipe ends themselves out of started programs; the copies made by dup2
  // below lack the flag and stay open in the child.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

  // The pointer arrays below point into these strings, which must stay unchanged until posix_spawn
  // has returned.
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = Environment(env);
  std::vector<char*> envp;
  for (auto& e : env_text)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    pid_ = -1;
  // After this the parent gives up its write ends; while it held them, reading would never meet
  // the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (started() && !exit_code_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

bool ChildProcess::pump(int timeout_ms) {
  // poll() skips negative descriptors, so a pipe that is already closed can keep its place here.
  std::array<pollfd, 2> fds{pollfd{out_fd_, POLLIN, 0}, pollfd{err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A timeout and an interruption by a signal both count as "still open"; the callers check their
  // own deadline.
  if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) return true;
  const std::array<std::pair<int*, std::string*>, 2> ends{std::pair{&out_fd_, &out_},
                                                          std::pair{&err_fd_, &err_}};
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // Any event leads to a read, a hang-up too: the rest of the output is still fetched, and the
    // end then shows as a read of 0.
    if (*ends[i].first < 0 || fds[i].revents == 0) continue;
    std::array<char, 4096> buffer;
    const ssize_t n = ::read(*ends[i].first, buffer.data(), buffer.size());
    if (n > 0) {
      ends[i].second->append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(*ends[i].first);
      *ends[i].first = -1;
    }
  }
  return true;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto end = out_.find('\n', line_at_);
    if (end != std::string::npos) {
      std::string line = out_.substr(line_at_, end - line_at_);
      line_at_ = end + 1;
      return line;
    }
    // A last line without a newline is not returned, but it remains in out().
    if (out_fd_ < 0 || MsLeft(deadline) == 0) return std::nullopt;
    pump(MsLeft(deadline));
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (!started()) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  // Output is drained before the exit is awaited, as a child facing a full pipe would block and
  // never end.
  while ((out_fd_ >= 0 || err_fd_ >= 0) && MsLeft(deadline) > 0)
    pump(MsLeft(deadline));
  while (!exit_code_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // A child killed by SIGKILL, signal 9, gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (MsLeft(deadline) == 0) break;
    // The pipes are closed: nothing to poll on but the child's end.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exit_code_;
}

void ChildProcess::terminate() {
  // Only sends the signal; wait() is still needed to learn the exit code.
  if (started() && !exit_code_) ::kill(pid_, SIGTERM);
}

}  // namespace kelvane::testing
