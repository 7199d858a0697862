/*
 * Turns call requests into box commands. A request passes the channel gate first, then checks of
 * its arguments, the channel type and in places the line state, and is refused with a negative
 * code before anything is queued. The codes are counted separately in each method, so the same
 * number means different things in different methods. Taking voice sends no command: it reads a
 * FIFO kept in the channel table. The hook and threshold calls merely answer from what is known
 * here.
 */
#include "control/call_control.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "base/channel_gate.h"
#include "base/lib_logger.h"
#include "base/tables.h"
#include "base/text_cut.h"
#include "commands/box_commands.h"
#include "listen/listen_table.h"
#include "tavolink.h"
#include "voice/rxtx_channel.h"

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

int CallControl::answer_call(int channel) {
  if (gate_.check(channel) != 0) return -1;
  if (!is_trunk_or_mobile(tables_.channels[channel].type)) return -2;
  commands_.answer(channel);
  return 0;
}

int CallControl::dial(int channel, const char* digits) {
  if (gate_.check(channel) != 0 || digits == nullptr) return -1;
  const std::size_t length = std::strlen(digits);
  // Length is judged before the channel type, so an empty string on a trunk channel gives -2, not
  // -3.
  if (length < 1 || length > kMaxDigits) return -2;
  if (tables_.channels[channel].type != TQ_CHTYPE_MOBILE) return -3;
  commands_.dial(channel, digits);
  return 0;
}

int CallControl::drop_call(int channel) {
  if (gate_.check(channel) != 0) return -1;
  channel_entry& ch = tables_.channels[channel];
  const int type = ch.type;
  if (!is_trunk_or_mobile(type)) return -2;
  commands_.drop_call(channel);
  logger_.log(kLogDebug, "dev%d: SendDropCall when tq_dropcall", channel);
  // The two types keep the dropping mark in different fields: a trunk in call_state, so that
  // line_state still tells the hook position, a mobile channel in line_state itself. A channel
  // that is already on hook or idle keeps its state, although the drop command has been queued for
  // it too.
  if (type == TQ_CHTYPE_TRUNK && ch.line_state != TQ_CST_ONHOOK) ch.call_state = TQ_CST_DROPPING;
  if (type == TQ_CHTYPE_MOBILE && ch.line_state != TQ_CST_IDLE) ch.line_state = TQ_CST_DROPPING;
  return 0;
}

int CallControl::make_call(int channel, const char* number) {
  if (gate_.check(channel) != 0) return -1;
  channel_entry& ch = tables_.channels[channel];
  const int type = ch.type;
  if (!is_trunk_or_mobile(type)) return -2;
  if (number == nullptr || *number == '\0') return -3;
  // A trunk must be on hook before it can call out, and is marked as dialing before the command is
  // queued. A mobile channel is neither checked for its state nor changed here.
  if (type == TQ_CHTYPE_TRUNK) {
    if (ch.line_state != TQ_CST_ONHOOK) return -4;
    ch.call_state = TQ_CST_DIALING;
  }
  // A longer number is cut to 24 bytes and still called, whereas dial refuses digits beyond its
  // limit.
  commands_.make_call(channel, cut_bytes(number, kMaxNumberBytes));
  return 0;
}

int CallControl::add_third_party(int channel, const char* number) {
  if (gate_.check(channel) != 0 || number == nullptr || *number == '\0') return -1;
  if (tables_.channels[channel].type != TQ_CHTYPE_MOBILE) return -2;
  commands_.add_third_party(channel, cut_bytes(number, kMaxNumberBytes));
  return 0;
}

int CallControl::route_channels(int channel, int other_channel, int value) {
  if (gate_.check(channel) != 0 || gate_.check(other_channel) != 0) {
    return -1;
  }
  const Tables& t = tables_;
  const int board = t.channels[channel].board;
  if (board != t.channels[other_channel].board) return -2;
  // Checked after the comparison, so this one range test covers both channels.
  if (board < 0 || board >= t.board_count) return -3;
  commands_.connect_channels(channel, other_channel, value);
  return 0;
}

int CallControl::unroute_channel(int channel) {
  if (gate_.check(channel) != 0) return -1;
  commands_.disconnect_routed(channel);
  return 0;
}

// The lowest bit of hook alone counts, so 3 asks the same as 1 and 2 the same as 0.
int CallControl::set_hook(int channel, int hook) {
  if (gate_.check(channel) != 0) return -1;
  const channel_entry& ch = tables_.channels[channel];
  if (ch.type != TQ_CHTYPE_TRUNK) return -2;
  // Nothing is sent: the library only reports whether the hook already is so.
  return (hook & 1) == ch.hook_state ? 0 : -4;
}

int CallControl::listen_channel(int channel, int listener) {
  if (gate_.check(channel) != 0 || gate_.check(listener) != 0) return -1;
  return listen_.listen(channel, listener);
}

int CallControl::unlisten_channel(int channel) {
  if (gate_.check(channel) != 0) return -1;
  return listen_.unlisten(channel);
}

int CallControl::set_hook_threshold(int channel, int value) {
  if (gate_.check(channel) != 0) return -1;
  // The boxes have no hook threshold to set: nothing changes.
  return value >= 1 && value <= 50 ? -3 : -2;
}

// Has no success result: *value is never written, and a usable pointer gets -3.
int CallControl::get_hook_threshold(int channel, const int* value) {
  if (gate_.check(channel) != 0) return -1;
  return value == nullptr ? -2 : -3;
}

int CallControl::send_client_message(int channel, int type, const char* data, int length) {
  if (gate_.check(channel) != 0) return -1;
  if (data == nullptr || length < 0) return -2;
  if (type < 100 || type > 255) return -3;
  // Longer data is cut without an error: a length of 40 sends 31 bytes and still returns 0. A
  // length of 0 is accepted as long as data is not null.
  const auto n = static_cast<std::size_t>(std::min(length, kMaxClientData));
  commands_.client_message(channel, type, std::as_bytes(std::span<const char>(data, n)));
  return 0;
}

int CallControl::take_voice_data(int channel, char* buffer, int length) {
  if (gate_.check(channel) != 0) return -1;
  if (buffer == nullptr) return -2;
  if (length < 1 || length > static_cast<int>(kTakeVoiceUnits)) return -3;
  if (length % kVoiceRecordBytes != 0) return -4;
  channel_entry& ch = tables_.channels[channel];
  // ChannelParams::set_channel_param turns this flag on with TQ_CHPARAM_TAKEVOICE. Until then the
  // caller gets -5; -6 means that the channel has no FIFO at all.
  if (ch.take_voice_on == 0) return -5;
  if (!ch.take_voice) return -6;
  // The FIFO holds the A-law bytes two to a unit, as they came.
  const std::size_t units = static_cast<std::size_t>(length) / 2;
  // All or nothing: 320 bytes need 160 units, and with 159 waiting the call returns -10 and leaves
  // them in place for a later try.
  if (ch.take_voice->count() < units) return -10;
  std::vector<std::uint16_t> taken(units);
  if (ch.take_voice->read(taken) != 0) return -10;
  unpack_voice(
      taken, std::span(reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)));
  return 0;
}

}  // namespace kelvane::tavolink
