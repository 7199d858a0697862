/*
 * Wraps the C calls of libmendro, turning their out-parameters into values and a non-zero result
 * of a read into an empty optional. The class has no fields, so the queues and the TCP server it
 * works on are the library's.
 */
#include "core/devices/mendro_link.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "mendro.h"

namespace kelvane::core {

std::optional<MsgServerEvent> MendroLink::NextEvent() {
  msgsrv_event e{};
  if (msgsrv_get_event_async(&e) != 0) return std::nullopt;
  return MsgServerEvent{e.type, e.channel, e.arg1, e.arg2};
}

std::optional<MsgServerMessage> MendroLink::NextMessage() {
  msgsrv_message m{};
  if (msgsrv_get_msg_data(&m) != 0) return std::nullopt;
  MsgServerMessage out;
  out.channel = m.channel;
  static_assert(sizeof m.data == MsgServerMessage::kDataSize);
  std::memcpy(out.data.data(), m.data, sizeof m.data);
  // A length outside the library's data size is brought into range; a negative one becomes 0.
  out.length = std::clamp<std::int32_t>(m.length, 0, MSGSRV_DATA_SIZE);
  return out;
}

std::optional<MsgClientAddress> MendroLink::ClientAddress(int channel) {
  char address[50] = {};
  std::int32_t port = 0;
  if (msgsrv_get_ch_cltinfo(channel, address, &port, 0, 0) != 0) return std::nullopt;
  // Makes sure the text ends inside the buffer before a string is built from it.
  address[sizeof address - 1] = '\0';
  return MsgClientAddress{address, port};
}

int MendroLink::SendTcp(std::string_view data) {
  // The library takes a 32-bit length, which a larger size would not fit.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) return -1;
  return msgsrv_send_tcp_msg(data.data(), static_cast<std::int32_t>(data.size()));
}

int MendroLink::RestartTcpServer(const std::string& address, int port) {
  msgsrv_stoptcpserver(1);
  return msgsrv_starttcpserver(address.c_str(), port);
}

}  // namespace kelvane::core
