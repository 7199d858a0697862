#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/devices/mendro_link.h"

namespace kelvane::core::testing {

// The real link, counting the messages taken so that a test knows when a
// command has been handled.
class CountingLink final : public MessageServerLink {
 public:
  std::optional<MsgServerEvent> NextEvent() override { return link_.NextEvent(); }
  std::optional<MsgServerMessage> NextMessage() override {
    auto m = link_.NextMessage();
    if (m) ++messages_taken;
    return m;
  }
  std::optional<MsgClientAddress> ClientAddress(int channel) override {
    return link_.ClientAddress(channel);
  }
  int SendTcp(std::string_view data) override { return link_.SendTcp(data); }
  int RestartTcpServer(const std::string& address, int port) override {
    ++restarts;
    return link_.RestartTcpServer(address, port);
  }

  int messages_taken = 0;
  int restarts = 0;

 private:
  MendroLink link_;
};

}  // namespace kelvane::core::testing
