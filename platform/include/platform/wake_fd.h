#pragma once

namespace kelvane::platform {

// An eventfd that a stop call signals so that a thread blocked in poll()
// returns at once (a closed socket does not wake it on Linux).
class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  int fd() const { return fd_; }
  void signal();
  void clear();

 private:
  int fd_ = -1;
};

}  // namespace kelvane::platform
