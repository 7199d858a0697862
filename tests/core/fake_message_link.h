/*
 * Plays a message server from two queues: a test pushes events and messages, and the code under
 * test pulls them through NextEvent and NextMessage, oldest first, with nullopt once a queue is
 * empty. Text sent over TCP is kept in order and reported as 0.
 */
#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/devices/message_server_link.h"

namespace kelvane::core::testing {

// A message server whose events and messages a test queues; what it is asked
// to send is kept.
class FakeMessageLink final : public MessageServerLink {
 public:
  std::deque<MsgServerEvent> events;
  std::deque<MsgServerMessage> messages;
  std::vector<std::string> sent;

  // Queues a TCP receive of `text`.
  void PushTcp(std::string_view text) {
    MsgServerMessage m;
    // Text longer than the fixed data buffer is cut, and length holds the copied count.
    const std::size_t n = std::min(text.size(), m.data.size());
    std::copy_n(text.begin(), n, m.data.begin());
    m.length = static_cast<std::int32_t>(n);
    // One event goes with one message, so a reader taking one message per TCP event stays in step.
    events.push_back({kMsgEvTcpData, 0, 1, 0});
    messages.push_back(m);
  }

  std::optional<MsgServerEvent> NextEvent() override { return Take(events); }
  std::optional<MsgServerMessage> NextMessage() override { return Take(messages); }
  std::optional<MsgClientAddress> ClientAddress(int) override { return std::nullopt; }
  int SendTcp(std::string_view data) override {
    sent.emplace_back(data);
    return 0;
  }
  int RestartTcpServer(const std::string&, int) override { return 0; }

 private:
  template <class T>
  static std::optional<T> Take(std::deque<T>& queue) {
    if (queue.empty()) return std::nullopt;
    T first = queue.front();
    queue.pop_front();
    return first;
  }
};

}  // namespace kelvane::core::testing
