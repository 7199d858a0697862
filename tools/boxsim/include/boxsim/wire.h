#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The box's side of the device protocol: what a recording box receives from
// the PC and what it sends back. Plain structs coded over byte spans, all
// integers little-endian unless a field says otherwise. Kept apart from the
// PC's own coder on purpose: both are checked against the same fixtures.
namespace kelvane::boxsim::wire {

inline constexpr std::uint32_t kCommandMagic = 0x12345678;    // PC -> box, 48 bytes
inline constexpr std::uint32_t kLargeDataMagic = 0x21436587;  // PC -> box port 7000; box notes
inline constexpr std::uint32_t kControlMagic = 0x87654321;    // box -> PC control record
inline constexpr std::uint32_t kVoiceMagic = 0xfedcba98;      // box -> PC voice record

inline constexpr std::size_t kCommandSize = 48;
inline constexpr std::size_t kRecordSize = 168;
inline constexpr std::size_t kRecordDataSize = 152;
inline constexpr std::size_t kVoiceBytes = 160;
inline constexpr std::size_t kNoteSize = 700;
inline constexpr std::size_t kMaxRecordsPerDatagram = 8;  // the PC receives 1344 bytes at most
inline constexpr std::uint8_t kAlawSilence = 0x55;

// Command bytes from the PC that the box acts on (others are only recorded).
namespace pc {
inline constexpr std::uint8_t kStreamOn = 2;
inline constexpr std::uint8_t kStreamOff = 3;
inline constexpr std::uint8_t kHeartbeat = 6;
inline constexpr std::uint8_t kStatusRequest = 7;
inline constexpr std::uint8_t kLogin = 8;
inline constexpr std::uint8_t kLogout = 9;
inline constexpr std::uint8_t kLargeDataAddress = 44;
}  // namespace pc

// Command bytes of the box's control records.
namespace box {
inline constexpr std::uint8_t kOffline = 0;
inline constexpr std::uint8_t kOnHook = 1;
inline constexpr std::uint8_t kOffHook = 2;
inline constexpr std::uint8_t kRing = 3;
inline constexpr std::uint8_t kRingOff = 4;
inline constexpr std::uint8_t kRingEnd = 5;
inline constexpr std::uint8_t kCallerIdData = 6;
inline constexpr std::uint8_t kStatusReport = 7;
inline constexpr std::uint8_t kStatusBlock = 8;
inline constexpr std::uint8_t kLoginReply = 9;
inline constexpr std::uint8_t kBoardInfo = 10;
inline constexpr std::uint8_t kLogoutDone = 11;
inline constexpr std::uint8_t kDropLink = 12;
inline constexpr std::uint8_t kVoiceOn = 13;
inline constexpr std::uint8_t kVoiceOff = 14;
inline constexpr std::uint8_t kConnectRequest = 19;
inline constexpr std::uint8_t kPolarity = 20;
inline constexpr std::uint8_t kDtmf = 128;
}  // namespace box

// Login refusal causes a box sends.
inline constexpr std::int32_t kLoginAccepted = 1;
inline constexpr std::int32_t kCauseNoUser = 2;
inline constexpr std::int32_t kCausePassword = 3;
inline constexpr std::int32_t kCauseHeld = 4;
inline constexpr std::int32_t kCauseHeldText = 8;

// The 48-byte command from the PC.
struct PcCommand {
  std::uint8_t command = 0;
  std::uint8_t channel = 0;  // index within the box; the application mode in a login
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  std::array<std::uint8_t, 32> data{};

  // Zero-terminated text at `offset` of the data, at most `limit` bytes.
  std::string text(std::size_t offset = 0, std::size_t limit = 32) const;
  friend bool operator==(const PcCommand&, const PcCommand&) = default;
};
std::array<std::uint8_t, kCommandSize> encode(const PcCommand& command);
// Empty when the size is not 48 or the magic is wrong.
std::optional<PcCommand> decode_command(std::span<const std::uint8_t> bytes);

// What a login command carries.
struct Login {
  int app_mode = 0;
  int heartbeat_ms = 0;
  int heart_timeout_ms = 0;
  std::string user;      // at most 15 characters
  std::string password;  // at most 15 characters
};
Login decode_login(const PcCommand& command);

// A 168-byte control record from the box.
struct ControlRecord {
  std::uint8_t command = 0;
  std::uint8_t channel = 0;
  std::int32_t param = 0;
  std::int32_t sequence = 0;
  std::array<std::uint8_t, kRecordDataSize> data{};

  friend bool operator==(const ControlRecord&, const ControlRecord&) = default;
};
void encode(const ControlRecord& record, std::span<std::uint8_t, kRecordSize> out);
std::array<std::uint8_t, kRecordSize> encode(const ControlRecord& record);
std::optional<ControlRecord> decode_control(std::span<const std::uint8_t> bytes);

// A 168-byte voice record: 20 ms of one channel as box A-law.
struct VoiceRecord {
  std::int32_t channel = 0;
  std::array<std::uint8_t, kVoiceBytes> audio{};

  friend bool operator==(const VoiceRecord&, const VoiceRecord&) = default;
};
void encode(const VoiceRecord& record, std::span<std::uint8_t, kRecordSize> out);
std::optional<VoiceRecord> decode_voice(std::span<const std::uint8_t> bytes);

// The 700-byte call-log note a box sends on its control port.
struct CallNote {
  int channel = 0;      // 0-based; sent as channel + 1
  std::string session;  // at most 99 characters
  std::string note;     // at most 399 characters
  friend bool operator==(const CallNote&, const CallNote&) = default;
};
std::array<std::uint8_t, kNoteSize> encode(const CallNote& note);
std::optional<CallNote> decode_note(std::span<const std::uint8_t> bytes);

// A large-data message from the PC (700 or 1100 bytes, to port 7000).
struct LargeData {
  std::uint8_t type = 0;            // 1 SMS part, 3 text to speak
  int channel = 0;                  // 0-based; sent as channel + 1
  std::vector<std::uint8_t> bytes;  // the whole datagram

  // Type 1 fields.
  bool sms_8bit() const;
  int sms_parts() const;
  int sms_part() const;
  int sms_reference() const;
  bool sms_wants_report() const;
  std::string sms_number() const;
  std::string sms_text() const;
  // Type 3: the text to speak.
  std::string speech_text() const;
};
std::optional<LargeData> decode_large_data(std::span<const std::uint8_t> bytes);

// Builders of the box's link records (sequence numbers are set by the sender).
struct LoginAccept {
  int status_channels = 0;  // byte 5
  std::string serial;       // at most 20 characters
  std::array<std::uint8_t, 2> version{};
  std::vector<std::uint8_t> status_nibbles;  // one per channel, at most 32
};
ControlRecord login_accept(const LoginAccept& accept);
// Cause 2, 3, or 4 / 8 with the holder's address text (at most 29 characters)
// and port (big-endian at bytes 45-46).
ControlRecord login_refuse(std::int32_t cause, std::string_view holder = {},
                           std::uint16_t holder_port = 0);
ControlRecord board_info(std::string_view serial, std::array<std::uint8_t, 2> version);
ControlRecord connect_request(std::string_view serial);

// Kind 1 status report: (channel, signed status value) per entry, at most 15.
struct StatusEntry {
  std::uint8_t channel = 0;
  std::int8_t value = 0;
};
ControlRecord status_report(std::span<const StatusEntry> entries);
// Kind 2 status report: (channel, level) per entry, at most 20.
struct LevelEntry {
  std::uint8_t channel = 0;
  std::uint16_t level = 0;
};
ControlRecord level_report(std::span<const LevelEntry> entries);

// Status block: line-state, VOX and value byte per channel from `first`.
struct LineStatus {
  std::int8_t line = 2;
  std::int8_t vox = 0;
  std::int8_t value = 0;
};
ControlRecord status_block(std::uint8_t first, std::span<const LineStatus> channels);

// Caller-ID data bytes (command 6): at most 152 per record.
ControlRecord caller_id_data(std::uint8_t channel, std::span<const std::uint8_t> bytes);

}  // namespace kelvane::boxsim::wire
