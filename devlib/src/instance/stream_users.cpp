/*
 * Answers from the PC and web monitors whether a channel is listened to; -1 means no PC listening.
 */
#include "instance/stream_users.h"

#include "listen/pc_monitor.h"
#include "webmon/webmon_service.h"

namespace kelvane::tavolink {

int MediaStreamUsers::pc_listen_channel() const {
  return monitor_.listening() ? monitor_.listened_channel() : -1;
}

bool MediaStreamUsers::web_monitor_listens(int channel) const {
  return webmon_.web_monitor_listens(channel);
}

}  // namespace kelvane::tavolink
