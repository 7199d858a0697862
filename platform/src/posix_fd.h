#pragma once

#include <cerrno>
#include <system_error>

#include "platform/net_address.h"
#include "platform/unique_fd.h"

namespace kelvane::platform::detail {

// The calling thread's errno as an error code.
inline std::error_code last_error() {
  return {errno, std::system_category()};
}

// The address a socket is bound to; an empty endpoint when it has none.
Endpoint bound_endpoint(int fd);

}  // namespace kelvane::platform::detail
