#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "commands/pc_command.h"

namespace kelvane::tavolink {

class CommandRings;
class CommandSender;
class Tables;

// Builds each command for a channel (by global index) or a box and queues it
// for the command sender; large data goes out at once. A channel outside the
// channel count, or whose box is outside the board count, gets nothing sent
// and -2, as does a board outside the board count. Otherwise the result is
// that of queue_pc_command (-1 when the box's ring is full) or send_largedata.
class BoxCommands {
 public:
  BoxCommands(const Tables& tables, CommandRings& rings, CommandSender& sender);

  int stream_on(int channel);
  int stream_off(int channel);
  // `playing` has bit i set when channel i of the box plays.
  int heartbeat(int board, std::uint32_t playing);
  int status_request(int board);
  int login(int board, int app_mode, int heart_timeout_ms, std::string_view user,
            std::string_view password);
  int logout(int board);
  int client_message(int channel, int type, std::span<const std::byte> data);
  int web_page(int board, bool on);
  int channel_notify(int channel);
  int channel_param(int channel, int kind, int number, std::string_view name);
  int play_start(int channel, int value);
  int play_stop(int channel);
  int stop_speaking(int channel);
  int mic_talk_start(int channel, int value);
  int mic_talk_stop(int channel, int value);
  // `other_channel` is a global index on the same box.
  int connect_channels(int channel, int other_channel, int value);
  int disconnect_routed(int channel);
  int dial(int channel, std::string_view digits);
  int answer(int channel);
  int drop_call(int channel);
  int make_call(int channel, std::string_view number);
  int add_third_party(int channel, std::string_view number);
  int query_sms(int channel);
  int read_sms(int channel, int storage_index);
  int delete_sms(int channel, int storage_index);
  int largedata_address(int board, std::string_view address, int port);
  int note_answer(int channel, bool accepted, std::string_view echo);

  int send_sms_part(int channel, const SmsPart& part);
  int send_speech(int channel, std::string_view text);

 private:
  struct Target {
    int board;
    std::uint8_t index;
  };
  bool resolve(int channel, Target& target) const;
  bool valid_board(int board) const;
  template <typename Build>
  int for_channel(int channel, Build build);
  int for_board(int board, const pc_command& command);

  const Tables& tables_;
  CommandRings& rings_;
  CommandSender& sender_;
};

}  // namespace kelvane::tavolink
