#pragma once

#include <cerrno>
#include <system_error>

#include <unistd.h>

#include "platform/net_address.h"

namespace kelvane::platform::detail {

// The calling thread's errno as an error code.
inline std::error_code last_error() {
  return {errno, std::system_category()};
}

// Owns a file descriptor and closes it.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The address a socket is bound to; an empty endpoint when it has none.
Endpoint bound_endpoint(int fd);

}  // namespace kelvane::platform::detail
