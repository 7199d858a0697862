#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

// Failed password checks per key (a remote address for the login, an
// account for the change of password): after `max_failures` failures within
// `window`, the key is refused until the oldest of them leaves the window,
// so that guessing passwords costs the guesser time and the server no key
// derivations. A check counts as a failure from the moment it begins, before
// its key derivation runs, so that checks made at the same time cannot pass
// the limit; one that succeeds is taken back. Any thread.
class LoginThrottle {
 public:
  static constexpr std::size_t kMaxFailures = 10;
  static constexpr std::chrono::seconds kWindow{60};

  // A password check under way, counted as a failure until Succeeded().
  class Attempt {
   public:
    // The password was right: the attempt no longer counts.
    void Succeeded();

   private:
    friend class LoginThrottle;
    Attempt(LoginThrottle& throttle, std::string key, std::chrono::system_clock::time_point at)
        : throttle_(&throttle), key_(std::move(key)), at_(at) {}

    LoginThrottle* throttle_;
    std::string key_;
    std::chrono::system_clock::time_point at_;
  };

  explicit LoginThrottle(const platform::Clock& clock, std::size_t max_failures = kMaxFailures,
                         std::chrono::seconds window = kWindow);

  // A check for `key`, counted now; empty (and nothing counted) while `key`
  // has reached its failures within the window.
  std::optional<Attempt> Begin(std::string_view key);

 private:
  void TakeBack(const std::string& key, std::chrono::system_clock::time_point at);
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
