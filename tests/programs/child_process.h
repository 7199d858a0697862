#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kelvane::testing {

// A program started by a test, its standard output and error read through
// pipes. Every wait has a deadline; a child still running at destruction is
// killed and reaped.
class ChildProcess {
 public:
  // `env` entries ("NAME=VALUE") replace or add to the test's environment.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next whole line of standard output (without its newline), or nothing
  // when none came in time or the output ended.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // The exit code once the program ended in time (after all its output was
  // read), or nothing; a program ended by a signal gives 128 + the signal.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Asks the program to end (SIGTERM).
  void terminate();

  // Everything read so far.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what is ready within `timeout_ms`; false when both pipes are closed.
  bool pump(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  std::size_t line_at_ = 0;
  std::optional<int> exit_code_;
};

}  // namespace kelvane::testing
