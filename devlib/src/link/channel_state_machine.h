#pragma once

#include <cstdint>
#include <span>

#include "link/caller_id.h"

namespace kelvane::tavolink {

class BoxCommands;
class BoxLink;
class EventQueue;
class LinkConsumer;
class Tables;
class dev_record;
class lib_logger;
struct LibraryState;
struct TavoConfig;
struct channel_entry;

// The line and call state of every channel, moved by the boxes' control
// records and status blocks; every change the host must know of is posted as
// an event. The work for one channel runs under that channel's caller-ID
// lock, so the receive thread, the supervisor and the exports never see it
// half done.
class ChannelStateMachine {
 public:
  ChannelStateMachine(Tables& tables, const TavoConfig& config, const LibraryState& state,
                      lib_logger& logger, EventQueue& events, BoxCommands& commands,
                      LinkConsumer& consumer, BoxLink& link);

  // A control record for `channel` (a checked global index) that is not a
  // link command.
  void on_record(int channel, const dev_record& record);
  // The channel status block (command 8) of a box: 3 bytes per channel from
  // the box's channel `first`.
  void apply_line_status(int board, std::span<const std::uint8_t> data, int first);
  // The channel's share of a box going offline.
  void channel_offline(int channel);
  // Completes a DTMF caller ID after the silence that ends it (every 100 ms).
  void dtmf_cid_poll(int channel);

 private:
  void post(int code, int channel, int param = 0, int param2 = 0);
  void cid_data(int channel, channel_entry& ch, CidWork& cid, std::span<const std::uint8_t> bytes);
  void line_status_one(int channel, channel_entry& ch, CidWork& cid, std::int8_t line,
                       std::int8_t vox, std::int8_t value);
  void dtmf_digit(int channel, channel_entry& ch, CidWork& cid, int digit);
  void cid_verify(int channel, CidWork& cid, int kind, std::string_view text);
  void dtmf_verify(int channel, channel_entry& ch, CidWork& cid, std::string_view text);
  platform::Tick now() const;

  Tables& tables_;
  const TavoConfig& config_;
  const LibraryState& state_;
  lib_logger& logger_;
  EventQueue& events_;
  BoxCommands& commands_;
  LinkConsumer& consumer_;
  BoxLink& link_;
};

}  // namespace kelvane::tavolink
