#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "platform/net_address.h"
#include "platform/worker.h"

namespace kelvane::tavolink {

class CommandRings;
class Tables;
class lib_logger;

// How datagrams reach a box: the link provides it with the board's socket
// (the shared one in connection mode 2) and takes that socket's lock, so
// that commands and large data never interleave on one socket.
class BoardTransport {
 public:
  virtual ~BoardTransport() = default;
  virtual std::error_code send(int board, std::span<const std::byte> data,
                               const platform::Endpoint& to) = 0;
};

// link_sender_thread: every 30 ms, for each box in order, sends at most 9 of
// its queued commands, so that a burst for one box never starves the others.
// Commands go to the box's current address and port; failures are logged and
// the command is not retried.
class CommandSender {
 public:
  static constexpr int kPeriodMs = 30;
  static constexpr int kMaxPerBoardPerPass = 9;

  CommandSender(CommandRings& rings, const Tables& tables, lib_logger& logger);

  // Set by the link before start(), cleared after stop(); without one every
  // send fails.
  void set_transport(BoardTransport* transport) { transport_.store(transport); }

  // One pass over the boxes; the number of commands taken.
  int send_pass();
  void start();
  // True when the thread ended within `timeout_ms` (-1: no bound).
  bool stop(int timeout_ms);
  bool running() const { return worker_.running(); }

  // send_largedata: -1 for null data, -2 for a board outside the board count;
  // else the datagram goes at once to the box's current address, port 7000,
  // from the caller's thread, and the result is 0.
  int send_largedata(int board, const std::byte* data, std::size_t length);

 private:
  std::error_code send_to_board(int board, std::span<const std::byte> data, int port);

  CommandRings& rings_;
  const Tables& tables_;
  lib_logger& logger_;
  std::atomic<BoardTransport*> transport_{nullptr};
  platform::Worker worker_;
};

}  // namespace kelvane::tavolink
