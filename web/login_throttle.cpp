#include "web/login_throttle.h"

#include <algorithm>

#include "platform/clock.h"

namespace kelvane::web {

LoginThrottle::LoginThrottle(const platform::Clock& clock, std::size_t max_failures,
                             std::chrono::seconds window)
    : clock_(clock), max_failures_(max_failures), window_(window) {}

bool LoginThrottle::Refuses(std::string_view address) {
  std::lock_guard guard(lock_);
  const auto found = failures_.find(address);
  if (found == failures_.end()) return false;
  ForgetOld(found->second, clock_.now());
  return found->second.size() >= max_failures_;
}

void LoginThrottle::RecordFailure(std::string_view address) {
  std::lock_guard guard(lock_);
  const auto now = clock_.now();
  auto found = failures_.find(address);
  if (found == failures_.end()) found = failures_.emplace(std::string(address), 0).first;
  auto& times = found->second;
  ForgetOld(times, now);
  times.push_back(now);
  // Only the newest failures decide; the list of one address stays short.
  while (times.size() > max_failures_)
    times.pop_front();
  if (failures_.size() >= next_sweep_) SweepLocked(now);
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
