/*
 * Tests of the client that searches for boxes by UDP and sets their addresses, run against
 * simulated boxes or a bare socket on loopback. A test builds options with the targets, starts the
 * client, which binds a receive port, and then sends a search or a set-address request. Answers
 * arrive on the client's receive thread and are handed to callbacks; Collected stores them under a
 * lock, and the test thread waits there until enough have come or a deadline passes.
 */
#include "devmgr/discovery_client.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "../boxsim/hex_fixture.h"
#include "boxsim/discovery_box.h"

namespace kelvane::devmgr {
namespace {

using namespace std::chrono_literals;
using boxsim::DiscoveryBox;
using boxsim::DiscoveryBoxConfig;
using boxsim::testing::read_fixture;
using platform::Endpoint;
using platform::UdpSocket;

constexpr std::uint32_t kLocalhost = 0x7f000001;
constexpr auto kDeadline = 5s;

// What the client's receive thread reported.
class Collected {
 public:
  // The callbacks capture this, so a Collected must outlive the client that uses them. The tests
  // declare it before the client, which is therefore destroyed first.
  DiscoveryCallbacks callbacks() {
    return {[this](const FoundBox& found) {
              const std::lock_guard lock(mutex_);
              found_.push_back(found);
              changed_.notify_all();
            },
            [this](std::uint8_t result) {
              const std::lock_guard lock(mutex_);
              results_.push_back(result);
              changed_.notify_all();
            }};
  }
  // Returns a copy of what has arrived, also when the deadline passes with fewer than count
  // entries, so callers check the size before they index.
  std::vector<FoundBox> wait_found(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kDeadline, [&] { return found_.size() >= count; });
    return found_;
  }
  std::vector<std::uint8_t> wait_results(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kDeadline, [&] { return results_.size() >= count; });
    return results_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FoundBox> found_;
  std::vector<std::uint8_t> results_;
};

// The client's answers come to 127.0.0.1, to a range starting at a port that
// was free a moment ago.
DiscoveryOptions loopback_options(std::vector<Endpoint> targets) {
  UdpSocket probe;
  EXPECT_FALSE(probe.open({kLocalhost, 0}));
  DiscoveryOptions options;
  options.local_address = kLocalhost;
  // The probe holds this port until the function returns, and closing it then frees the port for
  // the client. Another process could take it in between, so the range runs 20 ports further:
  // 40000 would give 40000 to 40020.
  options.first_port = probe.local_endpoint().port;
  options.last_port = static_cast<std::uint16_t>(options.first_port + 20);
  options.targets = std::move(targets);
  return options;
}

// The box is started here because callers need its endpoint for the client's target list.
std::unique_ptr<DiscoveryBox> start_box(DiscoveryBoxConfig config) {
  auto box = std::make_unique<DiscoveryBox>(std::move(config));
  EXPECT_FALSE(box->start());
  return box;
}

TEST(DiscoveryClient, TwoBoxesAnswerOneSearch) {
  DiscoveryBoxConfig second;
  second.settings.address = {192, 168, 1, 101};
  second.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5f};
  second.serial = "BX4A000000000002";
  const auto a = start_box({});
  const auto b = start_box(second);

  Collected collected;
  DiscoveryClient client(loopback_options({a->endpoint(), b->endpoint()}), collected.callbacks());
  ASSERT_NE(client.start(), 0);
  const auto sent = client.search();
  ASSERT_FALSE(sent.error);

  const auto found = collected.wait_found(2);
  ASSERT_EQ(found.size(), 2u);
  std::vector<std::string> serials;
  for (const auto& f : found) {
    // The number is checked twice: as the client recorded it and as the box sent it back inside
    // the answer.
    EXPECT_EQ(f.search_number, sent.number);
    EXPECT_EQ(f.answer.search_number, sent.number);
    EXPECT_GE(f.latency.count(), 0);
    serials.push_back(f.answer.serial);
  }
  // The two boxes may answer in either order, so the serials are sorted before they are compared.
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<std::string>{"BX4A000000000002", "BX8A000000000001"}));
}

// A bare socket plays the box, so that an answer can carry any number.
TEST(DiscoveryClient, AnswersToAnEarlierSearchAreDropped) {
  UdpSocket box;
  ASSERT_FALSE(box.open({kLocalhost, 0}));
  Collected collected;
  DiscoveryClient client(loopback_options({box.local_endpoint()}), collected.callbacks());
  ASSERT_NE(client.start(), 0);

  std::array<std::byte, 100> buffer{};
  // Takes one search datagram off the socket and returns its number, byte 16. Calling it after
  // every search keeps the socket queue in step with the client.
  const auto receive_search = [&] {
    const auto r = box.receive(buffer, 5000);
    EXPECT_EQ(r.status, UdpSocket::RecvStatus::kData);
    EXPECT_EQ(r.size, kSearchSize);
    return std::to_integer<std::uint8_t>(buffer[16]);
  };
  // F5 pressed quickly many times: a search never reuses the number before it.
  std::uint8_t previous = client.search().number;
  EXPECT_EQ(receive_search(), previous);
  // The number is a single byte, so 300 searches go through the wrap-around, where a repeat of the
  // previous number would be easiest to miss.
  for (int i = 0; i < 300; ++i) {
    const auto sent = client.search();
    ASSERT_FALSE(sent.error);
    ASSERT_NE(sent.number, previous);
    EXPECT_EQ(receive_search(), sent.number);
    previous = sent.number;
  }

  auto answer = read_fixture("discovery_search_answer.hex");
  const Endpoint to{kLocalhost, client.port()};
  const auto send = [&](std::vector<std::uint8_t> bytes) {
    ASSERT_FALSE(box.send_to(std::as_bytes(std::span(bytes)), to));
  };
  auto old_answer = answer;
  // The cast wraps 255 to 0, so the result differs from previous in every case.
  old_answer[5] = static_cast<std::uint8_t>(previous + 1);  // any other number
  send(old_answer);
  auto short_answer = answer;
  short_answer[5] = previous;
  // The number is right here, so the missing last byte is the one reason to drop this answer.
  short_answer.pop_back();
  send(short_answer);
  answer[5] = previous;
  send(answer);

  // Datagrams on loopback keep their order: the ignored ones came first.
  const auto found = collected.wait_found(1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].answer.search_number, previous);
}

TEST(DiscoveryClient, ATakenReceivePortMovesToTheNext) {
  UdpSocket taken;
  // This socket stays open for the whole test, so the first port of the range cannot be bound.
  ASSERT_FALSE(taken.open({kLocalhost, 0}));
  DiscoveryOptions options;
  options.local_address = kLocalhost;
  options.first_port = taken.local_endpoint().port;
  options.last_port = static_cast<std::uint16_t>(options.first_port + 20);
  options.targets = {taken.local_endpoint()};  // never the real networks
  DiscoveryClient client(options, {});
  const auto port = client.start();
  // The client moves up through the range and returns the port it got.
  EXPECT_GT(port, options.first_port);
  EXPECT_LE(port, options.last_port);
  EXPECT_EQ(client.port(), port);

  // With a range of just the taken port, start returns 0, and a search then reports an error.
  options.last_port = options.first_port;
  DiscoveryClient none(options, {});
  ASSERT_EQ(none.start(), 0);
  EXPECT_TRUE(none.search().error);
}

TEST(DiscoveryClient, SetAddressReachesTheBoxAndItsResultComesBack) {
  struct Case {
    const char* user;
    const char* password;
    std::uint8_t result;
  };
  for (const Case& c :
       {Case{"velko", "velko", kSetAddressDone}, Case{"admin", "velko", kSetAddressNoSuchUser},
        Case{"velko", "wrong", kSetAddressWrongPassword}}) {
    SCOPED_TRACE(c.user + std::string("/") + c.password);
    // A new box for each case, so its request list is empty and its settings are the defaults at
    // the start.
    const auto box = start_box({});
    Collected collected;
    DiscoveryClient client(loopback_options({box->endpoint()}), collected.callbacks());
    ASSERT_NE(client.start(), 0);

    SetAddressRequest request;
    request.user = c.user;
    request.password = c.password;
    request.address = {10, 1, 2, 3};
    request.mask = {255, 255, 0, 0};
    request.gateway = {10, 1, 0, 1};
    request.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    ASSERT_FALSE(client.set_address(request));

    // Waiting for the result first means that the box has already handled the request when its
    // list and settings are read.
    const auto results = collected.wait_results(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], c.result);
    const auto requests = box->set_address_requests();
    // The box records a request before judging the login or regardless of it, so the list has one
    // entry in the refused cases too.
    ASSERT_EQ(requests.size(), 1u);
    if (c.result == kSetAddressDone) {
      // Compares the whole datagram with a stored one, so the values filled in above have to match
      // that fixture byte for byte.
      EXPECT_EQ(requests[0], read_fixture("discovery_set_address.hex"));
      EXPECT_EQ(box->settings().address, (std::array<std::uint8_t, 4>{10, 1, 2, 3}));
    } else {
      // A refused login must leave the box's address settings as they were.
      EXPECT_EQ(box->settings(), boxsim::DiscoverySettings{});
    }
  }
}

}  // namespace
}  // namespace kelvane::devmgr
