/*
 * Moves queued commands from the rings to the boxes on a periodic worker thread, and sends large
 * data directly from the calling thread. Both paths meet in send_to_board, which looks up the
 * box's address anew for each datagram.
 */
#include "commands/command_sender.h"

#include "base/lib_logger.h"
#include "base/tables.h"
#include "commands/command_rings.h"
#include "commands/pc_command.h"

namespace kelvane::tavolink {
namespace {

// Channels of a box are below 32; anything else is not a command for a box.
constexpr std::uint8_t kFirstInvalidChannel = 32;

}  // namespace

CommandSender::CommandSender(CommandRings& rings, const Tables& tables, lib_logger& logger)
    : rings_(rings), tables_(tables), logger_(logger) {}

std::error_code CommandSender::send_to_board(int board, std::span<const std::byte> data, int port) {
  // Loaded once, so that the null test and the call below use the same pointer even if
  // set_transport runs in between.
  BoardTransport* transport = transport_.load();
  if (!transport) return std::make_error_code(std::errc::not_connected);
  const std::optional<std::uint32_t> address =
      platform::parse_ipv4(tables_.boards[board].current_address.get());
  // The range check must precede the 16-bit cast below, which would turn 65537 into port 1.
  if (!address || port <= 0 || port > 65535) {
    return std::make_error_code(std::errc::destination_address_required);
  }
  return transport->send(board, data, {*address, static_cast<std::uint16_t>(port)});
}

int CommandSender::send_pass() {
  int taken = 0;
  const int boards = tables_.board_count;
  for (int board = 0; board < boards && board < kMaxBoards; ++board) {
    pc_command command;
    // The limit is tested before take, so a tenth command stays in the ring for the next pass.
    for (int sent = 0; sent < kMaxPerBoardPerPass && rings_.take(board, command); ++sent) {
      ++taken;
      // A skipped command is already out of the ring and still counts towards the limit and the
      // result.
      if (command.channel() >= kFirstInvalidChannel) continue;
      // A true error code means failure.
      if (send_to_board(board, command.bytes, tables_.boards[board].box_port)) {
        logger_.log(kLogDebug, "board%d send pc command fail!\n", board + 1);
      }
    }
  }
  return taken;
}

void CommandSender::start() {
  worker_.start_periodic("tq-cmd-sender", kPeriodMs, [this] { send_pass(); });
}

bool CommandSender::stop(int timeout_ms) {
  return worker_.stop(timeout_ms);
}

int CommandSender::send_largedata(int board, const std::byte* data, std::size_t length) {
  if (data == nullptr) return -1;
  if (board < 0 || board >= tables_.board_count) return -2;
  if (send_to_board(board, {data, length}, largedata_msg::kPort)) {
    logger_.log(kLogDebug, "board%d send data fail!\n", board + 1);
  }
  return 0;
}

}  // namespace kelvane::tavolink
