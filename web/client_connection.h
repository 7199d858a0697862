#pragma once

#include <string>

#include "platform/unique_fd.h"
#include "web/connection_quota.h"

namespace kelvane::web {

// An accepted connection as it passes between the thread that waits for its
// requests and the one that serves a request: its socket, its remote
// address and place in the quota, and what has been read of it but not yet
// used. Closed (and its place given back) when it goes.
struct ClientConnection {
  ConnectionQuota::Ticket ticket;  // declared first: given back after the socket is closed
  platform::UniqueFd socket;
  std::string address;
  std::string unread;  // the bytes received and not yet taken by a request
  int served = 0;      // requests served so far
};

}  // namespace kelvane::web
