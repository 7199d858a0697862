#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

// Failed logins per remote address: after `max_failures` failures within
// `window`, the address is refused until the oldest of them leaves the
// window, so that guessing passwords costs the guesser time and the server
// no key derivations. Any thread.
class LoginThrottle {
 public:
  static constexpr std::size_t kMaxFailures = 10;
  static constexpr std::chrono::seconds kWindow{60};

  explicit LoginThrottle(const platform::Clock& clock, std::size_t max_failures = kMaxFailures,
                         std::chrono::seconds window = kWindow);

  // True while `address` has reached its failures within the window.
  bool Refuses(std::string_view address);
  void RecordFailure(std::string_view address);

 private:
  void ForgetOld(std::deque<std::chrono::system_clock::time_point>& times,
                 std::chrono::system_clock::time_point now) const;
  void SweepLocked(std::chrono::system_clock::time_point now);

  const platform::Clock& clock_;
  const std::size_t max_failures_;
  const std::chrono::seconds window_;
  std::mutex lock_;
  // Times of the failures still within the window, oldest first.
  std::map<std::string, std::deque<std::chrono::system_clock::time_point>, std::less<>> failures_;
  std::size_t next_sweep_ = kFirstSweep;
  static constexpr std::size_t kFirstSweep = 1024;
};

}  // namespace kelvane::web
