/*
 * Reads and writes board and channel settings through untyped pointers, where the code decides
 * whether the pointer means a 32-bit integer, raw bytes or a zero-terminated text. Reads are
 * answered from the tables, the library state or the last SMS taken. Writes change the tables,
 * queue a box command, or do both, and a recording pause goes to the recording engine. The caller
 * must supply a buffer that fits the code, since no size is passed in.
 */
#include "control/channel_params.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/library_state.h"
#include "base/tables.h"
#include "base/text_cut.h"
#include "commands/box_commands.h"
#include "recording/recording_engine.h"
#include "sms/sms_service.h"
#include "tavolink.h"

namespace kelvane::tavolink {
namespace {

// Limits of the texts kept for the box's 32-byte fields, in bytes.
constexpr std::size_t kNameBytes = 31;
constexpr std::size_t kEchoBytes = 30;

// Copied bytewise because the caller's pointer is untyped and need not be aligned for an integer.
void put_int(void* out, int value) {
  const std::int32_t v = value;
  std::memcpy(out, &v, sizeof v);
}

int get_int(const void* value) {
  std::int32_t v = 0;
  std::memcpy(&v, value, sizeof v);
  return v;
}

// Writes the text cut to `max_bytes` and its terminating zero.
void put_text(void* out, std::string_view text, std::size_t max_bytes) {
  const std::string_view cut = cut_bytes(text, max_bytes);
  auto* p = static_cast<char*>(out);
  if (!cut.empty()) std::memcpy(p, cut.data(), cut.size());
  p[cut.size()] = '\0';
}

bool valid_board(const Tables& t, int board) {
  return board >= 0 && board < t.board_count;
}

// The text fields are fixed arrays that may be full without a terminator, so strnlen bounds each
// read to the array. The caller's buffer needs the limit plus one for the zero: 30 bytes for the
// sender and the timestamp, 300 for the text, 10 for code 2229.
int get_sms_field(const tq_recv_smsinfo& sms, int code, void* out) {
  switch (code) {
    case 2225:
      put_int(out, sms.channel);
      return 0;
    case 2226:
      put_text(out, std::string_view(sms.sender, strnlen(sms.sender, sizeof sms.sender)), 29);
      return 0;
    case 2227:
      put_text(out, std::string_view(sms.timestamp, strnlen(sms.timestamp, sizeof sms.timestamp)),
               29);
      return 0;
    case 2228:
      put_text(out, std::string_view(sms.text, strnlen(sms.text, sizeof sms.text)), 299);
      return 0;
    case 2229:
      put_text(out, std::string_view(sms.reserved, strnlen(sms.reserved, sizeof sms.reserved)), 9);
      return 0;
    case 2230:
      put_int(out, sms.box_value);
      return 0;
    case 2231:
      put_int(out, sms.is_part);
      return 0;
    case 2232:
      put_int(out, sms.part_count);
      return 0;
    case 2233:
      put_int(out, sms.part_number);
      return 0;
    default:
      return -3;
  }
}

}  // namespace

int ChannelParams::get_board_param(int board, int code, void* out) {
  if (out == nullptr) return -2;
  Tables& t = tables_;
  // Belongs to the library and not to a board, so it is answered before the board check and works
  // with any board number.
  if (code == TQ_BDPARAM_APPMODE) {
    put_int(out, state_.app_mode);
    return 0;
  }
  if (!valid_board(t, board)) return -1;
  board_entry& b = t.boards[board];
  switch (code) {
    // Two raw bytes without a terminator; DeviceInfo::board_version formats the same bytes as
    // text.
    case TQ_BDPARAM_VERSION: {
      auto* bytes = static_cast<std::uint8_t*>(out);
      bytes[0] = b.version[0];
      bytes[1] = b.version[1];
      return 0;
    }
    case 11:
      put_text(out, {}, 0);
      return 0;
    case TQ_BDPARAM_IPADDR:
      put_text(out, b.current_address.get(), 19);
      return 0;
    case TQ_BDPARAM_CHCOUNT:
      put_int(out, b.channel_count);
      return 0;
    case TQ_BDPARAM_HOLDER_IP:
      // Reading also clears: the exchange takes the address and leaves an empty one, so a second
      // read gives an empty text unless a new address has been stored meanwhile. The port below
      // works the same way and is reset to 0 by its own read.
      put_text(out, b.holder_address.exchange({}), 29);
      return 0;
    case TQ_BDPARAM_HOLDER_PORT:
      put_int(out, b.holder_port.exchange(0));
      return 0;
    case 1103:
      put_int(out, b.box_value1);
      return 0;
    case 1104:
      put_int(out, b.box_value2);
      return 0;
    default:
      return -3;
  }
}

int ChannelParams::set_board_param(int board, int code, const void* value) {
  if (value == nullptr) return -1;
  Tables& t = tables_;
  // Read before the code is looked at, so value must point to at least four readable bytes
  // whatever the code is.
  const int v = get_int(value);
  switch (code) {
    case TQ_BDPARAM_WEBENABLE:
      if (!valid_board(t, board)) return -1;
      commands_.web_page(board, v == 1);
      return 0;
    // A channel number out of range is ignored, and the call still returns 0.
    case TQ_BDPARAM_CHANNEL_NOTIFY:
      // The value names the channel; the board argument is not used.
      if (v >= 0 && v < t.channel_count) commands_.channel_notify(v);
      return 0;
    case TQ_BDPARAM_ENABLE: {
      if (!valid_board(t, board)) return -1;
      board_entry& b = t.boards[board];
      b.enabled = v;
      int online = kLinkOnline;
      // Disabling asks for a logout only if the link is online at this very moment. The exchange
      // compares and stores in one step, so a link that another thread has just moved to a
      // different state is not overwritten. Setting a nonzero value leaves the link state alone.
      if (v == 0) b.link_state.compare_exchange_strong(online, kLinkLogoutRequested);
      return 0;
    }
    default:
      return -2;
  }
}

int ChannelParams::get_channel_param(int channel, int code, void* out) {
  Tables& t = tables_;
  if (channel < 0 || channel >= t.channel_count) return -2;
  if (out == nullptr) return -3;
  const channel_entry& ch = t.channels[channel];
  switch (code) {
    case TQ_CHPARAM_STATUS:
      put_int(out, ch.status_value);
      return 0;
    case TQ_CHPARAM_LEVEL:
      put_int(out, ch.level);
      return 0;
    case 2221:
      put_int(out, ch.mobile_status);
      return 0;
    case 2222:
      put_int(out, ch.sim_flag);
      return 0;
    case 2223:
      put_int(out, ch.last_sms_reference);
      return 0;
    default:
      // These fields come from the last SMS taken, whichever channel was passed; that channel only
      // has to be valid. Code 2225 tells which channel the message belongs to.
      return get_sms_field(sms_.last_taken(), code, out);
  }
}

int ChannelParams::set_channel_param(int channel, int code, const void* value) {
  Tables& t = tables_;
  if (channel < 0 || channel >= t.channel_count) return -2;
  if (value == nullptr) return -3;
  channel_entry& ch = t.channels[channel];
  BoxCommands& commands = commands_;
  // Called just in the cases that carry text: building the view searches for a terminating zero,
  // which an integer value need not have.
  const auto text = [value] { return std::string_view(static_cast<const char*>(value)); };
  switch (code) {
    case TQ_CHPARAM_NUMBER:
      // Stored because the later name and apply commands send this number along.
      ch.channel_number = get_int(value);
      commands.channel_param(channel, kParamChannelNumber, ch.channel_number, {});
      return 0;
    case TQ_CHPARAM_LINENAME: {
      // Cut once, so the name kept in the table and the one sent to the box are the same.
      const std::string_view name = cut_bytes(text(), kNameBytes);
      ch.line_name.set(name);
      commands.channel_param(channel, kParamLineName, ch.channel_number, name);
      return 0;
    }
    case TQ_CHPARAM_AGENTNAME: {
      const std::string_view name = cut_bytes(text(), kNameBytes);
      ch.agent_name.set(name);
      commands.channel_param(channel, kParamAgentName, ch.channel_number, name);
      return 0;
    }
    case TQ_CHPARAM_APPLY:
      commands.channel_param(channel, kParamApply, ch.channel_number, {});
      return 0;
    case TQ_CHPARAM_RECPAUSE:
      recording_.set_pause(channel, get_int(value) == 1);
      return 0;
    // Writing 1 while taking is already on does nothing, so voice waiting in the FIFO is not
    // thrown away.
    case TQ_CHPARAM_TAKEVOICE:
      // Emptied before it is turned on: the voice path writes only while on.
      if (get_int(value) == 1 && ch.take_voice_on == 0) {
        if (ch.take_voice) ch.take_voice->clear();
        ch.take_voice_on = 1;
      }
      return 0;
    case TQ_CHPARAM_NOTEACK: {
      // The first character is the verdict and the rest the echo: "1abc" accepts with echo "abc",
      // "0abc" declines with the same echo. An empty text declines with an empty echo, and is
      // tested first because substr(1) would throw on it.
      const std::string_view answer = text();
      const bool accepted = !answer.empty() && answer.front() == '1';
      const std::string_view echo = answer.empty() ? answer : answer.substr(1);
      commands.note_answer(channel, accepted, cut_bytes(echo, kEchoBytes));
      return 0;
    }
    default:
      return -3;
  }
}

}  // namespace kelvane::tavolink
