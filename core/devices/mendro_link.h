#pragma once

#include "core/devices/message_server_link.h"

namespace kelvane::core {

// The message-server link over the exports of libmendro.
class MendroLink final : public MessageServerLink {
 public:
  std::optional<MsgServerEvent> NextEvent() override;
  std::optional<MsgServerMessage> NextMessage() override;
  std::optional<MsgClientAddress> ClientAddress(int channel) override;
  int SendTcp(std::string_view data) override;
  int RestartTcpServer(const std::string& address, int port) override;
};

}  // namespace kelvane::core
