#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kelvane::core {

// Runs `work` in a child process (fork) and returns the bytes it gave, or
// nothing when the child did not end well within `limit`: it crashed, was
// killed, or ran too long (then it is killed). Whatever `work` does to its
// memory stays in the child; the caller gets only the bytes. Its standard
// error goes nowhere. For readers of files from elsewhere whose library
// cannot be trusted with them.
std::optional<std::string> RunInChildProcess(const std::function<std::string()>& work,
                                             std::chrono::milliseconds limit);

}  // namespace kelvane::core
