/*
 * Translates between the structs of the simulator and the bytes of its datagrams: commands from
 * the PC, control and voice records, and large data. Decoders test size and magic number before
 * they read further, and return an empty optional if either is wrong. 32-bit numbers are
 * little-endian, but the 16-bit ones, such as text lengths, levels and the holder's port, have the
 * high byte first. The functions at the end only fill in a ControlRecord, which encode then turns
 * into bytes.
 */
#include "boxsim/wire.h"

#include <algorithm>
#include <cstring>

namespace kelvane::boxsim::wire {
namespace {

void put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t get_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t get_i32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(get_u32(p));
}

// Copies at most `limit` bytes of text and always leaves a terminator inside
// the field of `field` bytes.
void put_text(std::uint8_t* field, std::size_t field_size, std::string_view text,
              std::size_t limit) {
  // Writes no terminator itself: the zero has to be in the field already, so callers pass a zeroed
  // buffer. One byte is always held back for it.
  const std::size_t n = std::min({text.size(), limit, field_size - 1});
  // An empty string_view may have a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (n > 0) std::memcpy(field, text.data(), n);
}

// Stops at the first zero or at the limit, so a field filled to its last byte is read without
// running on.
std::string get_text(const std::uint8_t* p, std::size_t limit) {
  const auto* end = std::find(p, p + limit, std::uint8_t{0});
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
}

}  // namespace

std::string PcCommand::text(std::size_t offset, std::size_t limit) const {
  // An offset past the data gives an empty string, and the limit is cut to what is left.
  if (offset >= data.size()) return {};
  return get_text(data.data() + offset, std::min(limit, data.size() - offset));
}

std::array<std::uint8_t, kCommandSize> encode(const PcCommand& command) {
  std::array<std::uint8_t, kCommandSize> out{};
  put_u32(&out[0], kCommandMagic);
  out[4] = command.command;
  out[5] = command.channel;
  // Bytes 6 and 7 are skipped and stay zero; the parameters start at 8 and the data at 16.
  put_u32(&out[8], static_cast<std::uint32_t>(command.param1));
  put_u32(&out[12], static_cast<std::uint32_t>(command.param2));
  std::copy(command.data.begin(), command.data.end(), out.begin() + 16);
  return out;
}

std::optional<PcCommand> decode_command(std::span<const std::uint8_t> bytes) {
  // Only the exact size passes, so the fixed offsets below need no checks of their own.
  if (bytes.size() != kCommandSize || get_u32(bytes.data()) != kCommandMagic) return {};
  PcCommand c;
  c.command = bytes[4];
  c.channel = bytes[5];
  c.param1 = get_i32(&bytes[8]);
  c.param2 = get_i32(&bytes[12]);
  std::copy(bytes.begin() + 16, bytes.end(), c.data.begin());
  return c;
}

// A login reuses the general fields: the channel byte holds the mode and the two parameters hold
// the heartbeat times. User and password take 16 data bytes each, and a name of 16 characters
// without a terminator is read whole.
Login decode_login(const PcCommand& command) {
  Login login;
  login.app_mode = command.channel;
  login.heartbeat_ms = command.param1;
  login.heart_timeout_ms = command.param2;
  login.user = command.text(0, 16);
  login.password = command.text(16, 16);
  return login;
}

void encode(const ControlRecord& record, std::span<std::uint8_t, kRecordSize> out) {
  // The caller's buffer may hold an earlier record, and bytes 6 and 7 are not written below.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  put_u32(&out[0], kControlMagic);
  out[4] = record.command;
  out[5] = record.channel;
  put_u32(&out[8], static_cast<std::uint32_t>(record.param));
  put_u32(&out[12], static_cast<std::uint32_t>(record.sequence));
  std::copy(record.data.begin(), record.data.end(), out.begin() + 16);
}

std::array<std::uint8_t, kRecordSize> encode(const ControlRecord& record) {
  std::array<std::uint8_t, kRecordSize> out{};
  encode(record, std::span<std::uint8_t, kRecordSize>(out));
  return out;
}

std::optional<ControlRecord> decode_control(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kRecordSize || get_u32(bytes.data()) != kControlMagic) return {};
  ControlRecord r;
  r.command = bytes[4];
  r.channel = bytes[5];
  r.param = get_i32(&bytes[8]);
  r.sequence = get_i32(&bytes[12]);
  std::copy(bytes.begin() + 16, bytes.end(), r.data.begin());
  return r;
}

// Needs no clearing, unlike a control record: the 8-byte header and the audio together fill the
// whole record.
void encode(const VoiceRecord& record, std::span<std::uint8_t, kRecordSize> out) {
  put_u32(&out[0], kVoiceMagic);
  put_u32(&out[4], static_cast<std::uint32_t>(record.channel));
  std::copy(record.audio.begin(), record.audio.end(), out.begin() + 8);
}

std::optional<VoiceRecord> decode_voice(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kRecordSize || get_u32(bytes.data()) != kVoiceMagic) return {};
  VoiceRecord v;
  v.channel = get_i32(&bytes[4]);
  std::copy(bytes.begin() + 8, bytes.end(), v.audio.begin());
  return v;
}

std::array<std::uint8_t, kNoteSize> encode(const CallNote& note) {
  std::array<std::uint8_t, kNoteSize> out{};
  put_u32(&out[0], kLargeDataMagic);
  out[4] = 5;
  // Channels count from 0 in the struct and from 1 on the wire, so channel 0 is sent as 1.
  // decode_note refuses a zero byte here.
  out[5] = static_cast<std::uint8_t>(note.channel + 1);
  put_text(&out[70], 100, note.session, 99);
  put_text(&out[180], 400, note.note, 399);
  return out;
}

std::optional<CallNote> decode_note(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kNoteSize || get_u32(bytes.data()) != kLargeDataMagic || bytes[4] != 5 ||
      bytes[5] == 0) {
    return {};
  }
  CallNote n;
  n.channel = bytes[5] - 1;
  n.session = get_text(&bytes[70], 99);
  n.note = get_text(&bytes[180], 399);
  return n;
}

std::optional<LargeData> decode_large_data(std::span<const std::uint8_t> bytes) {
  // Sizes vary, so only the six bytes read here are required. The datagram is kept whole, which
  // lets the accessors below use offsets from its start.
  if (bytes.size() < 6 || get_u32(bytes.data()) != kLargeDataMagic) return {};
  LargeData d;
  d.type = bytes[4];
  // A zero byte becomes channel -1 rather than an error, unlike in decode_note.
  d.channel = static_cast<int>(bytes[5]) - 1;
  d.bytes.assign(bytes.begin(), bytes.end());
  return d;
}

namespace {
// Reads past the end give 0, so a datagram cut short yields zero counts and false flags.
std::uint8_t byte_at(const std::vector<std::uint8_t>& b, std::size_t i) {
  return i < b.size() ? b[i] : 0;
}
// High byte first: 0x01 followed by 0x02 is 258.
int be16_at(const std::vector<std::uint8_t>& b, std::size_t i) {
  return byte_at(b, i) << 8 | byte_at(b, i + 1);
}
std::string text_at(const std::vector<std::uint8_t>& b, std::size_t offset, std::size_t limit) {
  if (offset >= b.size()) return {};
  return get_text(b.data() + offset, std::min(limit, b.size() - offset));
}
}  // namespace

bool LargeData::sms_8bit() const {
  return byte_at(bytes, 7) == 1;
}
int LargeData::sms_parts() const {
  return byte_at(bytes, 8);
}
int LargeData::sms_part() const {
  return byte_at(bytes, 9);
}
int LargeData::sms_reference() const {
  return be16_at(bytes, 10);
}
bool LargeData::sms_wants_report() const {
  return byte_at(bytes, 13) == 1;
}
std::string LargeData::sms_number() const {
  return text_at(bytes, 90, 20);
}
std::string LargeData::sms_text() const {
  const auto n = static_cast<std::size_t>(be16_at(bytes, 110));
  if (bytes.size() <= 112) return {};
  // The stated length is cut to what arrived: 20 stated in a datagram of 120 bytes gives 8. Zero
  // bytes inside the text are kept.
  const auto take = std::min(n, bytes.size() - 112);
  return std::string(reinterpret_cast<const char*>(bytes.data() + 112), take);
}
std::string LargeData::speech_text() const {
  // The same two bytes that sms_reference reads, so d.type has to decide which accessor fits. The
  // text ends at its first zero, unlike that of sms_text.
  const auto n = static_cast<std::size_t>(be16_at(bytes, 10));
  if (bytes.size() <= 70) return {};
  const auto take = std::min(n, bytes.size() - 70);
  return get_text(bytes.data() + 70, take);
}

ControlRecord login_accept(const LoginAccept& accept) {
  ControlRecord r;
  r.command = box::kLoginReply;
  // In this reply the channel byte holds a count of channels, not a channel number.
  r.channel = static_cast<std::uint8_t>(accept.status_channels);
  r.param = kLoginAccepted;
  put_text(&r.data[0], 21, accept.serial, 20);  // record bytes 16-35
  r.data[20] = accept.version[0];               // byte 36
  r.data[21] = accept.version[1];               // byte 37
  // From byte 39: two channels per byte, the even one in the high nibble.
  const std::size_t n = std::min<std::size_t>(accept.status_nibbles.size(), 32);
  for (std::size_t i = 0; i < n; ++i) {
    const auto nibble = static_cast<std::uint8_t>(accept.status_nibbles[i] & 0x0f);
    // Values 3 and 5 for the first two channels share one byte, 0x35. The mask above keeps a
    // larger value from spilling into its neighbour.
    r.data[23 + i / 2] |= (i % 2 == 0) ? static_cast<std::uint8_t>(nibble << 4) : nibble;
  }
  return r;
}

ControlRecord login_refuse(std::int32_t cause, std::string_view holder, std::uint16_t holder_port) {
  ControlRecord r;
  r.command = box::kLoginReply;
  r.param = cause;
  // The limit of 29 keeps the text and its zero clear of the port: at most 29 characters fit
  // before byte 45. Port 6000 follows as 0x17, 0x70.
  put_text(&r.data[0], 30, holder, 29);                      // bytes 16-44, zero before byte 45
  r.data[29] = static_cast<std::uint8_t>(holder_port >> 8);  // byte 45
  r.data[30] = static_cast<std::uint8_t>(holder_port);       // byte 46
  return r;
}

// Puts serial and version at the same offsets as login_accept does.
ControlRecord board_info(std::string_view serial, std::array<std::uint8_t, 2> version) {
  ControlRecord r;
  r.command = box::kBoardInfo;
  put_text(&r.data[0], 21, serial, 20);
  r.data[20] = version[0];
  r.data[21] = version[1];
  return r;
}

ControlRecord connect_request(std::string_view serial) {
  ControlRecord r;
  r.command = box::kConnectRequest;
  put_text(&r.data[0], 32, serial, 31);
  return r;
}

ControlRecord status_report(std::span<const StatusEntry> entries) {
  ControlRecord r;
  r.command = box::kStatusReport;
  r.param = 1;
  // Fifteen entries of four bytes use 60 data bytes, and entries beyond that are dropped; a report
  // on 32 channels therefore takes three records. The two middle bytes of an entry are not set.
  const std::size_t n = std::min<std::size_t>(entries.size(), 15);
  for (std::size_t i = 0; i < n; ++i) {
    r.data[i * 4] = entries[i].channel;
    r.data[i * 4 + 3] = static_cast<std::uint8_t>(entries[i].value);
  }
  return r;
}

ControlRecord level_report(std::span<const LevelEntry> entries) {
  ControlRecord r;
  r.command = box::kStatusReport;
  // Shares its command with status_report; param tells them apart, 1 for states and 2 for levels.
  r.param = 2;
  const std::size_t n = std::min<std::size_t>(entries.size(), 20);
  for (std::size_t i = 0; i < n; ++i) {
    r.data[i * 3] = entries[i].channel;
    r.data[i * 3 + 1] = static_cast<std::uint8_t>(entries[i].level >> 8);
    r.data[i * 3 + 2] = static_cast<std::uint8_t>(entries[i].level);
  }
  return r;
}

// Entries carry no channel number, only the first one is named in the record, so the span must
// hold consecutive channels.
ControlRecord status_block(std::uint8_t first, std::span<const LineStatus> channels) {
  ControlRecord r;
  r.command = box::kStatusBlock;
  r.channel = first;
  const std::size_t n = std::min<std::size_t>(channels.size(), kRecordDataSize / 3);
  for (std::size_t i = 0; i < n; ++i) {
    r.data[i * 3] = static_cast<std::uint8_t>(channels[i].line);
    r.data[i * 3 + 1] = static_cast<std::uint8_t>(channels[i].vox);
    r.data[i * 3 + 2] = static_cast<std::uint8_t>(channels[i].value);
  }
  // Counts bytes, not channels: 8 channels give 24.
  r.param = static_cast<std::int32_t>(n * 3);
  return r;
}

ControlRecord caller_id_data(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  ControlRecord r;
  r.command = box::kCallerIdData;
  r.channel = channel;
  // Longer input is cut to one record, and param reports the bytes really copied.
  const std::size_t n = std::min(bytes.size(), kRecordDataSize);
  std::copy_n(bytes.begin(), n, r.data.begin());
  r.param = static_cast<std::int32_t>(n);
  return r;
}

}  // namespace kelvane::boxsim::wire
