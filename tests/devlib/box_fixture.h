#pragma once

// A started library instance with three boxes on loopback addresses: boxes 0
// and 1 (channels 0-7) are simulated boxes; box 2 (channels 8-11: types 3,
// 3, 1, 5) is a plain socket that collects commands and never answers, so
// that nothing a box reports changes its tables behind a test's back.
// Commands reach them through the command sender over real UDP sockets.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "commands/command_sender.h"
#include "instance/instance.h"
#include "platform/udp_socket.h"
#include "temp_dir.h"

namespace kelvane::tavolink::testing_support {

// Stands in for the link's board sockets: one socket on 127.0.0.1.
class LoopbackTransport : public BoardTransport {
 public:
  LoopbackTransport() { EXPECT_FALSE(socket_.open({0x7f000001, 0})); }
  std::error_code send(int, std::span<const std::byte> data,
                       const platform::Endpoint& to) override {
    return socket_.send_to(data, to);
  }

 private:
  platform::UdpSocket socket_;
};

// The silent box: a socket on 127.0.0.1 that keeps the commands it gets.
class SilentBox {
 public:
  SilentBox() { EXPECT_FALSE(socket_.open({0x7f000001, 0})); }
  std::uint16_t port() const { return socket_.local_endpoint().port; }

  // The first command `command` not yet returned (waits up to `timeout`).
  std::optional<boxsim::wire::PcCommand> next(std::uint8_t command,
                                              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (std::size_t i = taken_; i < got_.size(); ++i) {
        if (got_[i].command == command) {
          taken_ = i + 1;
          return got_[i];
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      std::array<std::byte, 64> buffer{};
      const auto r = socket_.receive(buffer, static_cast<int>(left.count()));
      if (r.status != platform::UdpSocket::RecvStatus::kData) continue;
      const auto c = boxsim::wire::decode_command(
          std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), r.size));
      if (c) got_.push_back(*c);
    }
  }

 private:
  platform::UdpSocket socket_;
  std::vector<boxsim::wire::PcCommand> got_;
  std::size_t taken_ = 0;
};

class BoxFixture : public ::testing::Test {
 protected:
  static constexpr auto kWait = std::chrono::seconds(5);
  static constexpr int kSilentBoard = 2;

  void SetUp() override {
    boxsim::BoxConfig first;
    first.channel_types = {3, 3, 1, 5};
    boxsim::BoxConfig second;
    second.channel_types = {3, 3, 3, 3};
    ASSERT_FALSE(sim.add_box(first));
    ASSERT_FALSE(sim.add_box(second));
    ASSERT_FALSE(sim.start());

    std::string ini = "[Network]\nCount=3\n";
    for (int b = 0; b < 3; ++b) {
      const platform::Endpoint at =
          b < 2 ? sim.box(b).control_endpoint() : platform::Endpoint{0x7f000001, silent.port()};
      const std::string n = std::to_string(b + 1);
      ini += "IP" + n + "=" + at.address_text() + "\nPort" + n + "=" + std::to_string(at.port) +
             "\nBoard" + n + "ChanCount=4\n";
    }
    ini +=
        "Board1Chan3Type=1\nBoard1Chan4Type=5\nBoard3Chan3Type=1\nBoard3Chan4Type=5\n"
        "[LocalIP]\nIP=127.0.0.1\n";
    write_file(dir / "tavo.ini", ini);
    ASSERT_EQ(instance->set_cfgfile((dir / "tavo.ini").c_str()), 0);
    ASSERT_EQ(instance->init(0, 1005), 0);
    // Without a link of its own the instance sends through this socket.
    if (!instance->command_sender().running()) {
      instance->command_sender().set_transport(&transport);
      instance->command_sender().start();
    }
    for (int ch = 0; ch < instance->tables().channel_count; ++ch)
      instance->open(ch);
  }
  void TearDown() override { instance->release(); }

  boxsim::Box& box(int b) { return sim.box(b); }

  // The index of a received datagram among all the box received.
  std::size_t index_of(int b, const boxsim::Received& r) {
    const auto kept = box(b).received();
    const std::size_t base = box(b).received_count() - kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept[i].at == r.at && kept[i].bytes == r.bytes) return base + i;
    }
    return box(b).received_count();
  }

  // The next command `command` for the box after index `from` of what it got.
  std::optional<boxsim::wire::PcCommand> next(int b, std::uint8_t command, std::size_t from,
                                              int channel = -1) {
    return box(b).wait_for_command(command, kWait, channel, from);
  }

  // Waits until the box got `n` commands `command` after index `from`.
  std::vector<boxsim::wire::PcCommand> commands(int b, std::uint8_t command, std::size_t from,
                                                std::size_t n) {
    std::vector<boxsim::wire::PcCommand> found;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (std::size_t at = from; found.size() < n;) {
      const auto got = box(b).wait_for(
          [&](const boxsim::Received& r) { return r.command && r.command->command == command; },
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                std::chrono::steady_clock::now()),
          at);
      if (!got) break;
      found.push_back(*got->command);
      at = index_of(b, *got) + 1;
    }
    return found;
  }

  TempDir dir;
  boxsim::Simulator sim;
  SilentBox silent;
  LoopbackTransport transport;
  std::unique_ptr<Instance> instance = std::make_unique<Instance>();
};

}  // namespace kelvane::tavolink::testing_support
