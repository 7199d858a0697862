#include "web/login_throttle.h"

#include <algorithm>

#include "platform/clock.h"

namespace kelvane::web {

LoginThrottle::LoginThrottle(const platform::Clock& clock, std::size_t max_failures,
                             std::chrono::seconds window)
    : clock_(clock), max_failures_(max_failures), window_(window) {}

void LoginThrottle::Attempt::Succeeded() {
  if (throttle_ != nullptr) throttle_->TakeBack(key_, at_);
  throttle_ = nullptr;
}

std::optional<LoginThrottle::Attempt> LoginThrottle::Begin(std::string_view key) {
  std::lock_guard guard(lock_);
  const auto now = clock_.now();
  auto found = failures_.find(key);
  if (found == failures_.end()) found = failures_.emplace(std::string(key), 0).first;
  auto& times = found->second;
  ForgetOld(times, now);
  if (times.size() >= max_failures_) return std::nullopt;
  times.push_back(now);
  if (failures_.size() >= next_sweep_) SweepLocked(now);
  return Attempt(*this, std::string(key), now);
}

void LoginThrottle::TakeBack(const std::string& key, std::chrono::system_clock::time_point at) {
  std::lock_guard guard(lock_);
  const auto found = failures_.find(key);
  if (found == failures_.end()) return;
  auto& times = found->second;
  // The newest entry of that time is this attempt's (or one just like it).
  for (auto it = times.rbegin(); it != times.rend(); ++it) {
    if (*it == at) {
      times.erase(std::next(it).base());
      return;
    }
  }
}

void LoginThrottle::ForgetOld(std::deque<std::chrono::system_clock::time_point>& times,
                              std::chrono::system_clock::time_point now) const {
  while (!times.empty() && now - times.front() >= window_)
    times.pop_front();
}

void LoginThrottle::SweepLocked(std::chrono::system_clock::time_point now) {
  // Addresses whose failures all left the window are dropped now and then,
  // so the map holds about the addresses of the last window and the sweeps
  // cost a constant time per failure.
  for (auto it = failures_.begin(); it != failures_.end();) {
    ForgetOld(it->second, now);
    it = it->second.empty() ? failures_.erase(it) : std::next(it);
  }
  next_sweep_ = std::max(kFirstSweep, 2 * failures_.size());
}

}  // namespace kelvane::web
