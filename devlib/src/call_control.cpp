/*
 * Carries out the host's call, routing, listening and voice requests for one channel. Each
 * function first has the instance check the channel, because the number then indexes the channel
 * table or goes into a command. Type, state and argument checks follow, each with its own negative
 * code, and the order of the checks decides which code a doubly wrong call gets. Most requests end
 * in a box command whose outcome is not looked at here, so 0 means that the request was handed on,
 * not that the box has carried it out.
 */
#include "call_control.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "instance.h"
#include "rxtx_channel.h"
#include "text_cut.h"

namespace kelvane::tavolink {
namespace {

constexpr std::size_t kMaxDigits = 30;
constexpr std::size_t kMaxNumberBytes = 24;
constexpr int kMaxClientData = 31;
constexpr int kVoiceRecordBytes = 160;

bool is_trunk_or_mobile(int type) {
  return type == TQ_CHTYPE_TRUNK || type == TQ_CHTYPE_MOBILE;
}

}  // namespace

int answer_call(Instance& instance, int channel) {
  if (instance.check_channel(channel) != 0) return -1;
  if (!is_trunk_or_mobile(instance.tables().channels[channel].type)) return -2;
  instance.box_commands().answer(channel);
  return 0;
}

// Null digits share the code -1 with a bad channel. The length is tested before the type, so 31
// digits on a trunk channel give -2 and not -3. Too long a text is refused here, whereas
// make_call() shortens its number.
int dial(Instance& instance, int channel, const char* digits) {
  if (instance.check_channel(channel) != 0 || digits == nullptr) return -1;
  const std::size_t length = std::strlen(digits);
  if (length < 1 || length > kMaxDigits) return -2;
  if (instance.tables().channels[channel].type != TQ_CHTYPE_MOBILE) return -3;
  instance.box_commands().dial(channel, digits);
  return 0;
}

int drop_call(Instance& instance, int channel) {
  if (instance.check_channel(channel) != 0) return -1;
  channel_entry& ch = instance.tables().channels[channel];
  const int type = ch.type;
  if (!is_trunk_or_mobile(type)) return -2;
  instance.box_commands().drop_call(channel);
  instance.logger().log(kLogDebug, "dev%d: SendDropCall when tq_dropcall", channel);
  // The command goes out whatever the state, but the dropping state is set just for a line that is
  // not at rest. A trunk channel shows it in call_state and a mobile channel in line_state, so
  // code that waits for the end of a call must look at the field of its type.
  if (type == TQ_CHTYPE_TRUNK && ch.line_state != TQ_CST_ONHOOK) ch.call_state = TQ_CST_DROPPING;
  if (type == TQ_CHTYPE_MOBILE && ch.line_state != TQ_CST_IDLE) ch.line_state = TQ_CST_DROPPING;
  return 0;
}

int make_call(Instance& instance, int channel, const char* number) {
  if (instance.check_channel(channel) != 0) return -1;
  channel_entry& ch = instance.tables().channels[channel];
  const int type = ch.type;
  if (!is_trunk_or_mobile(type)) return -2;
  if (number == nullptr || *number == '\0') return -3;
  if (type == TQ_CHTYPE_TRUNK) {
    // A trunk line must be on hook before it can dial. A mobile channel skips this test, and its
    // state is not changed here.
    if (ch.line_state != TQ_CST_ONHOOK) return -4;
    ch.call_state = TQ_CST_DIALING;
  }
  // A number above 24 bytes is cut, not refused; the view points into the caller's text, so no
  // copy is made here.
  instance.box_commands().make_call(channel, cut_bytes(number, kMaxNumberBytes));
  return 0;
}

int add_third_party(Instance& instance, int channel, const char* number) {
  if (instance.check_channel(channel) != 0 || number == nullptr || *number == '\0') return -1;
  if (instance.tables().channels[channel].type != TQ_CHTYPE_MOBILE) return -2;
  instance.box_commands().add_third_party(channel, cut_bytes(number, kMaxNumberBytes));
  return 0;
}

int route_channels(Instance& instance, int channel, int other_channel, int value) {
  if (instance.check_channel(channel) != 0 || instance.check_channel(other_channel) != 0) {
    return -1;
  }
  const Tables& t = instance.tables();
  const int board = t.channels[channel].board;
  // Routing works within one box: two channels on different boards give -2 before the board number
  // itself is tested.
  if (board != t.channels[other_channel].board) return -2;
  if (board < 0 || board >= t.board_count) return -3;
  instance.box_commands().connect_channels(channel, other_channel, value);
  return 0;
}

int unroute_channel(Instance& instance, int channel) {
  if (instance.check_channel(channel) != 0) return -1;
  instance.box_commands().disconnect_routed(channel);
  return 0;
}

// The lowest bit of `hook` counts, so 3 compares as 1 and 2 as 0. A result of 0 means the line
// already has that hook state, and -4 that it has the other one.
int set_hook(Instance& instance, int channel, int hook) {
  if (instance.check_channel(channel) != 0) return -1;
  const channel_entry& ch = instance.tables().channels[channel];
  if (ch.type != TQ_CHTYPE_TRUNK) return -2;
  // Nothing is sent: the library only reports whether the hook already is so.
  return (hook & 1) == ch.hook_state ? 0 : -4;
}

// Both channels are checked first, then the listen table decides and its result goes back
// unchanged.
int listen_channel(Instance& instance, int channel, int listener) {
  if (instance.check_channel(channel) != 0 || instance.check_channel(listener) != 0) return -1;
  return instance.listen_table().listen(channel, listener);
}

int unlisten_channel(Instance& instance, int channel) {
  if (instance.check_channel(channel) != 0) return -1;
  return instance.listen_table().unlisten(channel);
}

// The result is never 0: a value from 1 to 50 gives -3 and any other gives -2.
int set_hook_threshold(Instance& instance, int channel, int value) {
  if (instance.check_channel(channel) != 0) return -1;
  // The boxes have no hook threshold to set: nothing changes.
  return value >= 1 && value <= 50 ? -3 : -2;
}

// Nothing is written through `value`; the pointer just selects between -2 for null and -3.
int get_hook_threshold(Instance& instance, int channel, const int* value) {
  if (instance.check_channel(channel) != 0) return -1;
  return value == nullptr ? -2 : -3;
}

int send_client_message(Instance& instance, int channel, int type, const char* data, int length) {
  if (instance.check_channel(channel) != 0) return -1;
  // Null data is refused even with length 0, while a valid pointer with length 0 sends an empty
  // message.
  if (data == nullptr || length < 0) return -2;
  if (type < 100 || type > 255) return -3;
  // Longer data is shortened to 31 bytes without an error: a length of 40 sends the first 31.
  const auto n = static_cast<std::size_t>(std::min(length, kMaxClientData));
  instance.box_commands().client_message(channel, type,
                                         std::as_bytes(std::span<const char>(data, n)));
  return 0;
}

// Hands over voice all or nothing, in multiples of 160 bytes up to 1600. The FIFO allows one
// reader, so two threads must not take from the same channel at once.
int take_voice_data(Instance& instance, int channel, char* buffer, int length) {
  if (instance.check_channel(channel) != 0) return -1;
  if (buffer == nullptr) return -2;
  // The limit is in bytes although the constant counts units: 1600 bytes are 800 units, about half
  // of what the FIFO can hold.
  if (length < 1 || length > static_cast<int>(kTakeVoiceUnits)) return -3;
  if (length % kVoiceRecordBytes != 0) return -4;
  channel_entry& ch = instance.tables().channels[channel];
  // -5 tells that taking is switched off, -6 that it is on but the channel has no FIFO.
  if (ch.take_voice_on == 0) return -5;
  if (!ch.take_voice) return -6;
  // The FIFO holds the A-law bytes two to a unit, as they came.
  const std::size_t units = static_cast<std::size_t>(length) / 2;
  // A request for 320 bytes needs 160 units; with 100 held it gives -10 and the 100 stay for a
  // later call.
  if (ch.take_voice->count() < units) return -10;
  std::vector<std::uint16_t> taken(units);
  if (ch.take_voice->read(taken) != 0) return -10;
  // The units were taken into a vector of their own, so the host's buffer needs no 16-bit
  // alignment.
  unpack_voice(
      taken, std::span(reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)));
  return 0;
}

}  // namespace kelvane::tavolink
