/*
 * Closes the owned descriptor on destruction and before a move assignment replaces it; negative
 * values own nothing.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

namespace kelvane::platform {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

}  // namespace kelvane::platform
