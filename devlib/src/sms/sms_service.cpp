/*
 * Turns SMS and speech calls into box commands, and the box's answers into events for the host.
 * The calls that send check the channel with the gate first, then their arguments, and return 0
 * once the command is handed over, not once the box has done it. Progress and acknowledgements
 * come back later through on_record, received messages through on_datagram. Received messages and
 * status reports go into a ring before their event is posted, and the take methods empty these
 * rings. The speech state and the kept text live in the channel table, which speak, stop_speaking
 * and on_record share.
 */
#include "sms/sms_service.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/channel_gate.h"
#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/tables.h"
#include "base/text_cut.h"
#include "commands/box_commands.h"
#include "commands/pc_command.h"
#include "link/dev_record.h"
#include "sms/sms_text.h"

namespace kelvane::tavolink {
namespace {

enum BoxRecord : std::uint8_t {
  kSpeechStart = 25,
  kSpeechEnd = 26,
  kSpeechNothing = 29,
  kSmsResponse = 81,
  kSmsSent = 82,
  kSmsProgress = 83,
  kSmsArrived = 86,
  kSmsReadAck = 87,
  kSmsDeleteAck = 88,
  kNoSim = 89,
  kStatusReport = 90,
};

// Low byte first: 78 56 34 12 gives 0x12345678. The top byte is made unsigned before the shift, as
// it can reach the sign bit. The caller must make sure that four bytes are there.
std::int32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) | b[at + 1] << 8 |
                                   b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A text field read within its length, whether or not it ends in a zero.
std::string_view field(std::span<const std::uint8_t> b, std::size_t at, std::size_t size) {
  // The view points into the datagram, so it must be copied before the datagram goes away.
  const auto* p = reinterpret_cast<const char*>(b.data() + at);
  return {p, strnlen(p, size)};
}

}  // namespace

SmsService::SmsService(const ChannelGate& gate, Tables& tables, BoxCommands& commands,
                       EventQueue& events, lib_logger& logger)
    : gate_(gate), tables_(tables), commands_(commands), events_(events), logger_(logger) {}

void SmsService::reset() {
  received_.clear();
  reports_.clear();
  std::lock_guard guard(last_lock_);
  last_ = {};
}

// Keep this list in step with the switch in on_record, which ignores a command it has no case for.
bool SmsService::handles(std::uint8_t command) {
  switch (command) {
    case kSpeechStart:
    case kSpeechEnd:
    case kSpeechNothing:
    case kSmsResponse:
    case kSmsSent:
    case kSmsProgress:
    case kSmsArrived:
    case kSmsReadAck:
    case kSmsDeleteAck:
    case kNoSim:
    case kStatusReport:
      return true;
    default:
      return false;
  }
}

int SmsService::send_sms(int channel, const char* number, const char* text, int reference,
                         int flags) {
  if (gate_.check(channel) != 0) return -1;
  if (number == nullptr || text == nullptr) return -2;
  const std::string_view to(number);
  if (to.empty() || cut_chars(to, kMaxNumberChars).size() != to.size() ||
      to.size() > kMaxNumberChars) {
    return -3;
  }
  const std::string_view body(text);
  if (body.empty()) return -4;

  // The 8-bit flag wins: with it the text goes out as it is, and the flags for given hex and short
  // parts have no effect.
  const bool eight_bit = (flags & kFlag8Bit) != 0;
  // Declared out here because the parts are views into it and must stay valid until the last one
  // is sent.
  std::string hex;
  std::vector<std::string_view> parts;
  if (eight_bit) {
    if (body.size() > kMax8BitBytes) return -5;
    parts = split_parts(body, kPart8Bit);
  } else {
    // The mask covers four bits, so one of them is enough to mark the text as ready-made hex.
    if ((flags & kFlagHexGiven) != 0) {
      if (body.size() > kMaxHexGiven) return -5;
      hex.assign(body);
    } else {
      if (body.size() > kMaxLocalBytes) return -5;
      hex = text_to_ucs2_hex(body);
      if (hex.size() > kMaxHexDigits) return -5;
    }
    // Sizes count hex digits, four to a unit: 280 digits are 70 units, 268 are 67. A text of 100
    // units is 400 digits and goes as 280 + 120, or as 268 + 132 with short parts.
    parts = split_parts(hex, (flags & kFlagShortParts) != 0 ? kPartHexShort : kPartHex);
  }
  const bool report = (flags & kFlagStatusReport) != 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SmsPart part;
    part.eight_bit = eight_bit;
    part.part_count = static_cast<int>(parts.size());
    part.part_number = static_cast<int>(i + 1);
    // Only the low 16 bits are kept, the same for each part: 0x12345 becomes 0x2345.
    part.reference = reference & 0xFFFF;
    // A report is asked for with the last part only, so a text in three parts asks once.
    part.status_report = report && i + 1 == parts.size();
    part.number = to;
    part.text = parts[i];
    commands_.send_sms_part(channel, part);
  }
  return 0;
}

int SmsService::query(int channel) {
  if (gate_.check(channel) != 0) return -1;
  commands_.query_sms(channel);
  return 0;
}

int SmsService::read(int channel, int storage_index) {
  if (gate_.check(channel) != 0) return -1;
  commands_.read_sms(channel, storage_index);
  return 0;
}

int SmsService::remove(int channel, int storage_index) {
  if (gate_.check(channel) != 0) return -1;
  commands_.delete_sms(channel, storage_index);
  return 0;
}

// Moves the oldest message into last_, where last_taken() reads it. When the ring is empty, last_
// keeps the message taken before. The overload with an out pointer leaves last_ alone.
int SmsService::take_received() {
  tq_recv_smsinfo info{};
  if (!received_.pop(info)) return -1;
  std::lock_guard guard(last_lock_);
  last_ = info;
  return 0;
}

int SmsService::take_received(tq_recv_smsinfo* out) {
  if (out == nullptr) return -3;
  return received_.pop(*out) ? 0 : -1;
}

int SmsService::take_report(tq_sms_ssr_info* out) {
  if (out == nullptr) return -3;
  return reports_.pop(*out) ? 0 : -1;
}

tq_recv_smsinfo SmsService::last_taken() const {
  std::lock_guard guard(last_lock_);
  return last_;
}

// The caller's buffer needs room for kTextBytes (300) bytes, the terminating zero included.
int SmsService::convert_hex(char* out, const char* hex) {
  if (out == nullptr || hex == nullptr) return -1;
  // Nothing is written when the text would not fit.
  if (const auto text = ucs2_hex_to_text(hex, kTextBytes)) {
    std::memcpy(out, text->c_str(), text->size() + 1);
  }
  return 0;
}

int SmsService::speak(int channel, const char* text) {
  if (gate_.check(channel) != 0) return -1;
  if (text == nullptr) return -2;
  const std::string_view body(text);
  if (body.size() > kMaxSpeechBytes) return -3;
  channel_entry& ch = tables_.channels[channel];
  if (ch.type != TQ_CHTYPE_TTS) return -4;
  // State 2 and the kept text are set before the command goes out, because on_record needs both to
  // send the text again when the box reports kSpeechNothing.
  ch.tts_state = 2;
  ch.tts_text.set(cut_bytes(body, kKeptSpeechBytes));
  commands_.send_speech(channel, body);
  return 0;
}

int SmsService::stop_speaking(int channel) {
  if (gate_.check(channel) != 0) return -1;
  channel_entry& ch = tables_.channels[channel];
  // Leaving state 2 and dropping the text keeps a late kSpeechNothing record from starting the
  // speech again.
  ch.tts_state = 1;
  ch.tts_text.set({});
  commands_.stop_speaking(channel);
  return 0;
}

void SmsService::on_datagram(std::span<const std::uint8_t> d, int board) {
  Tables& t = tables_;
  // The exact size is checked first; every fixed offset read below relies on it.
  if (d.size() != kDatagramSize || static_cast<std::uint32_t>(le32(d, 0)) != kDatagramMagic ||
      d[4] != 1) {
    return;
  }
  if (board < 0 || board >= t.board_count) return;
  const int index = d[5];
  // The box counts channels from 0 within its board. With first_channel 8, index 3 is global
  // channel 11.
  if (index >= t.boards[board].channel_count) return;
  const int channel = t.boards[board].first_channel + index;
  if (channel >= t.channel_count) return;

  tq_recv_smsinfo info{};
  info.channel = channel;
  copy_text(info.sender, cut_bytes(field(d, 38, 30), 29));
  copy_text(info.timestamp, cut_bytes(field(d, 68, 20), 19));
  const std::string_view body = field(d, 88, kDatagramSize - 88);
  // A value other than zero at offset 20 marks text to copy as it is; zero marks hex to decode.
  // Hex whose text would not fit leaves info.text empty, and the message is still queued.
  if (le32(d, 20) != 0) {
    copy_text(info.text, cut_bytes(body, 298));
  } else if (const auto text = ucs2_hex_to_text(body, kTextBytes)) {
    copy_text(info.text, *text);
  }
  info.box_value = le32(d, 8);
  const std::int32_t parts = le32(d, 12);
  // Without a part count of at least 1 the three part fields stay zero.
  if (parts >= 1) {
    info.is_part = 1;
    info.part_count = parts;
    info.part_number = le32(d, 16);
  }
  // The push comes before the event, so that a host woken by the event finds the message. The
  // event is posted even when the ring was full, so take_received may then have nothing for it.
  if (!received_.push(info)) logger_.log(kLogAlert, "sms recv info buf is full!\n");
  events_.post_event(TQEV_RECVSMS_INFO, channel, 0, 0);
}

void SmsService::on_record(int channel, const dev_record& r) {
  channel_entry& ch = tables_.channels[channel];
  const int param = r.param();
  // High byte first, unlike the datagram: bytes 01 02 give 258.
  const int value = r.byte(16) << 8 | r.byte(17);
  switch (r.command()) {
    case kSpeechStart:
      events_.post_event(TQEV_TTSPLAY_START, channel, param, 0);
      break;
    case kSpeechEnd:
      ch.tts_state = 1;
      ch.tts_text.set({});
      events_.post_event(TQEV_TTSPLAY_END, channel, 0, 0);
      break;
    case kSpeechNothing: {
      const std::string text = ch.tts_text.get();
      // State 2 is left as it is, so a further record of this kind sends the text again. It is the
      // kept copy, at most 999 bytes of it.
      if (ch.tts_state == 2 && !text.empty()) commands_.send_speech(channel, text);
      events_.post_event(TQEV_TTSPLAY_NOPLAY_ALERT, channel, 0, 0);
      break;
    }
    case kSmsResponse:
      events_.post_event(TQEV_SNEDSMS_RESP, channel, param, value);
      break;
    case kSmsSent:
      ch.last_sms_reference = r.byte(18) << 8 | r.byte(19);
      events_.post_event(TQEV_SENDSMS_END, channel, param, value);
      break;
    case kSmsProgress:
      events_.post_event(TQEV_SENDSMS_PROCEDURE, channel, param, value);
      break;
    case kSmsArrived:
      events_.post_event(TQEV_RECVSMS_INDICATOR, channel, param, value);
      break;
    case kSmsReadAck:
      events_.post_event(TQEV_READSMS_ACK, channel, param, value);
      break;
    case kSmsDeleteAck:
      events_.post_event(TQEV_DELSMS_ACK, channel, param, value);
      break;
    case kNoSim:
      ch.sim_present = 0;
      events_.post_event(TQEV_SIMCARD_NOT_INSERTED, channel, param, 0);
      break;
    case kStatusReport: {
      tq_sms_ssr_info info{};
      info.channel = channel;
      info.reference = value;
      for (std::size_t i = 0; i < sizeof info.data1; ++i)
        info.data1[i] = r.byte(32 + i);
      for (std::size_t i = 0; i < sizeof info.data2; ++i)
        info.data2[i] = r.byte(18 + i);
      if (!reports_.push(info)) logger_.log(kLogAlert, "sms ssr buf is full!\n");
      events_.post_event(TQEV_SENDSMS_STATUS_REPORT, channel, param, 0);
      break;
    }
    default:
      break;
  }
}

}  // namespace kelvane::tavolink
