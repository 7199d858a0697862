/*
 * Reports the channel the PC monitor listens to, or -1 when it is not listening.
 */
#include "stream_users.h"

#include "pc_monitor.h"

namespace kelvane::tavolink {

int MediaStreamUsers::pc_listen_channel() const {
  return monitor_.listening() ? monitor_.listened_channel() : -1;
}

bool MediaStreamUsers::web_monitor_listens(int /*channel*/) const {
  return false;
}

}  // namespace kelvane::tavolink
