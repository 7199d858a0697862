/*
 * Turns calls on a channel or a box into box commands. A global channel index becomes a box number
 * and an index within that box, a builder makes the 48-byte command, and the box's ring holds it
 * until the command sender's next pass. A result of 0 on that path means queued, not sent. SMS
 * parts and speech skip the rings and go out on the caller's thread, so they can overtake commands
 * still waiting for the same box. The object holds references only, so the tables, rings and
 * sender must outlive it.
 */
#include "commands/box_commands.h"

#include <chrono>
#include <ctime>

#include "base/tables.h"
#include "commands/command_rings.h"
#include "commands/command_sender.h"

namespace kelvane::tavolink {
namespace {

// Local wall-clock time as a count of seconds: 01:02:03 gives 3600 + 120 + 3 = 3723. It starts
// again from 0 at midnight and jumps when the local clock is changed, so it cannot measure elapsed
// time.
int seconds_since_local_midnight() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

BoxCommands::BoxCommands(const Tables& tables, CommandRings& rings, CommandSender& sender)
    : tables_(tables), rings_(rings), sender_(sender) {}

bool BoxCommands::valid_board(int board) const {
  return board >= 0 && board < tables_.board_count;
}

// Maps a global channel index to its box and its index there. The target is already filled in when
// the box check fails, so callers must use it only after a true result.
bool BoxCommands::resolve(int channel, Target& target) const {
  if (channel < 0 || channel >= tables_.channel_count) return false;
  const channel_entry& ch = tables_.channels[channel];
  target.board = ch.board;
  target.index = static_cast<std::uint8_t>(ch.index_in_board);
  return valid_board(target.board);
}

// Calls `build` only once the channel has resolved, which is why the lambdas below may index the
// board table with t.board unchecked. The builder runs before this returns and copies its text
// into the command, so capturing locals by reference and passing string views is fine.
template <typename Build>
int BoxCommands::for_channel(int channel, Build build) {
  Target t{};
  if (!resolve(channel, t)) return -2;
  const pc_command command = build(t);
  return rings_.queue_pc_command(t.board, &command);
}

int BoxCommands::for_board(int board, const pc_command& command) {
  if (!valid_board(board)) return -2;
  return rings_.queue_pc_command(board, &command);
}

int BoxCommands::stream_on(int channel) {
  return for_channel(channel, [this](Target t) {
    // The port is read when the command is queued; a later change of local_port does not reach a
    // command already in the ring.
    return build_stream_on(t.index, tables_.boards[t.board].local_port);
  });
}

int BoxCommands::stream_off(int channel) {
  return for_channel(channel, [this](Target t) {
    return build_stream_off(t.index, tables_.boards[t.board].local_port);
  });
}

int BoxCommands::heartbeat(int board, std::uint32_t playing) {
  // This check cannot be left to for_board: its argument is evaluated first and already reads the
  // board's table entry.
  if (!valid_board(board)) return -2;
  return for_board(board, build_heartbeat(tables_.boards[board].channel_count, playing,
                                          seconds_since_local_midnight()));
}

int BoxCommands::status_request(int board) {
  return for_board(board, build_status_request());
}

int BoxCommands::login(int board, int app_mode, int heart_timeout_ms, std::string_view user,
                       std::string_view password) {
  return for_board(board, build_login(app_mode, heart_timeout_ms, user, password));
}

int BoxCommands::logout(int board) {
  return for_board(board, build_logout());
}

// At most 31 bytes of `data` travel in the command; the rest is cut without an error result.
int BoxCommands::client_message(int channel, int type, std::span<const std::byte> data) {
  return for_channel(channel, [&](Target t) { return build_client_message(t.index, type, data); });
}

int BoxCommands::web_page(int board, bool on) {
  return for_board(board, build_web_page(on));
}

int BoxCommands::channel_notify(int channel) {
  return for_channel(channel, [](Target t) { return build_channel_notify(t.index); });
}

int BoxCommands::channel_param(int channel, int kind, int number, std::string_view name) {
  return for_channel(channel,
                     [&](Target t) { return build_channel_param(t.index, kind, number, name); });
}

int BoxCommands::play_start(int channel, int value) {
  return for_channel(channel, [&](Target t) { return build_play_start(t.index, value); });
}

int BoxCommands::play_stop(int channel) {
  return for_channel(channel, [](Target t) { return build_play_stop(t.index); });
}

int BoxCommands::stop_speaking(int channel) {
  return for_channel(channel, [](Target t) { return build_stop_speaking(t.index); });
}

int BoxCommands::mic_talk_start(int channel, int value) {
  return for_channel(channel, [&](Target t) { return build_mic_talk_start(t.index, value); });
}

int BoxCommands::mic_talk_stop(int channel, int value) {
  return for_channel(channel, [&](Target t) { return build_mic_talk_stop(t.index, value); });
}

int BoxCommands::connect_channels(int channel, int other_channel, int value) {
  Target other{};
  // The command names the other channel by its in-box index alone, so the caller must pass two
  // channels of one box. Resolving it first means that a bad second channel queues nothing.
  if (!resolve(other_channel, other)) return -2;
  return for_channel(channel,
                     [&](Target t) { return build_connect_channels(t.index, other.index, value); });
}

int BoxCommands::disconnect_routed(int channel) {
  return for_channel(channel, [](Target t) { return build_disconnect_routed(t.index); });
}

int BoxCommands::dial(int channel, std::string_view digits) {
  return for_channel(channel, [&](Target t) { return build_dial(t.index, digits); });
}

int BoxCommands::answer(int channel) {
  return for_channel(channel, [](Target t) { return build_answer(t.index); });
}

int BoxCommands::drop_call(int channel) {
  return for_channel(channel, [this](Target t) {
    return build_drop_call(t.index, tables_.boards[t.board].local_port);
  });
}

int BoxCommands::make_call(int channel, std::string_view number) {
  return for_channel(channel, [&](Target t) { return build_make_call(t.index, number); });
}

int BoxCommands::add_third_party(int channel, std::string_view number) {
  return for_channel(channel, [&](Target t) { return build_add_third_party(t.index, number); });
}

int BoxCommands::query_sms(int channel) {
  return for_channel(channel, [](Target t) { return build_query_sms(t.index); });
}

int BoxCommands::read_sms(int channel, int storage_index) {
  return for_channel(channel, [&](Target t) { return build_read_sms(t.index, storage_index); });
}

int BoxCommands::delete_sms(int channel, int storage_index) {
  return for_channel(channel, [&](Target t) { return build_delete_sms(t.index, storage_index); });
}

int BoxCommands::largedata_address(int board, std::string_view address, int port) {
  return for_board(board, build_largedata_address(address, port));
}

int BoxCommands::note_answer(int channel, bool accepted, std::string_view echo) {
  return for_channel(channel, [&](Target t) { return build_note_answer(t.index, accepted, echo); });
}

// Once the channel resolves, the result is 0 even when the datagram could not be sent, because
// send_largedata only logs that failure. The buffer is never empty, so its -1 for null data does
// not occur here.
int BoxCommands::send_sms_part(int channel, const SmsPart& part) {
  Target t{};
  if (!resolve(channel, t)) return -2;
  const std::vector<std::byte> msg = build_sms_part(t.index, part);
  return sender_.send_largedata(t.board, msg.data(), msg.size());
}

// Takes the same direct path as send_sms_part, with the same meaning of 0. Text beyond 1000 bytes
// is dropped by the builder.
int BoxCommands::send_speech(int channel, std::string_view text) {
  Target t{};
  if (!resolve(channel, t)) return -2;
  const std::vector<std::byte> msg = build_speech(t.index, text);
  return sender_.send_largedata(t.board, msg.data(), msg.size());
}

}  // namespace kelvane::tavolink
