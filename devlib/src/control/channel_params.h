#pragma once

namespace kelvane::tavolink {

class BoxCommands;
class RecordingEngine;
class SmsService;
class Tables;
struct LibraryState;

// The board and channel parameter exports (codes TQ_BDPARAM_ and
// TQ_CHPARAM_). Board and channel indexes are checked against 0 and the
// count. Writes that concern the box queue its command; a box that is
// offline then loses it at send time.
class ChannelParams {
 public:
  // `recording` takes the pause of a recording, `sms` gives the fields of the
  // last received SMS taken.
  ChannelParams(const LibraryState& state, Tables& tables, BoxCommands& commands,
                RecordingEngine& recording, const SmsService& sms)
      : state_(state), tables_(tables), commands_(commands), recording_(recording), sms_(sms) {}

  int get_board_param(int board, int code, void* out);
  int set_board_param(int board, int code, const void* value);
  int get_channel_param(int channel, int code, void* out);
  int set_channel_param(int channel, int code, const void* value);

 private:
  const LibraryState& state_;
  Tables& tables_;
  BoxCommands& commands_;
  RecordingEngine& recording_;
  const SmsService& sms_;
};

}  // namespace kelvane::tavolink
