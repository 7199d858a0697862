#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::core {

// One event of the device library's queue. `channel` is the global channel
// index, or the box index for box events.
struct DeviceEvent {
  int code = 0;
  int channel = 0;
  int param = 0;
};

// A connection request from a box whose serial is not configured.
struct DeviceConnRequest {
  std::string serial;
  std::string address;
  int port = 0;
};

// A call note that a box sent for a session.
struct DeviceCallNote {
  int channel = 0;
  std::string session_id;
  std::string note;
};

// The calls the recording core makes into the device library (Tavolink) and
// the message-server library (Mendro). Results follow the libraries' own
// codes (0 done, negative refused) unless a method says otherwise; reads that
// fail give an empty optional. Implementations may be called from several
// threads.
class Device {
 public:
  virtual ~Device() = default;

  // Device library.
  virtual int set_cfgfile(const std::string& path) = 0;
  virtual int init(int reserved, int app_code) = 0;
  virtual int release() = 0;
  virtual int channel_count() = 0;
  virtual int board_count() = 0;
  virtual std::optional<std::string> board_text(int board, int code) = 0;
  virtual std::optional<int> board_int(int board, int code) = 0;
  virtual std::optional<std::string> board_serial(int board) = 0;
  virtual int set_board_param(int board, int code, int value) = 0;
  virtual int open(int index) = 0;
  // The channel's type; 0 when it cannot be read.
  virtual int channel_type(int handle) = 0;
  virtual int set_channel_int(int channel, int code, int value) = 0;
  virtual int set_channel_text(int channel, int code, std::string_view text) = 0;
  virtual std::optional<std::string> caller_id(int handle) = 0;
  virtual int record_file_async(int handle, const std::string& path, int format) = 0;
  // Returns once the file is closed.
  virtual int record_terminate_sync(int handle) = 0;
  virtual int write_callinfo(const std::string& path, std::span<const std::uint8_t> block) = 0;
  // The oldest queued event; empty when none is queued. Never waits.
  virtual std::optional<DeviceEvent> next_event() = 0;
  // A client message of `type` (100..255) to the channel's box.
  virtual int send_client_msg(int channel, int type, std::string_view data) = 0;
  virtual std::optional<std::string> callee_id(int handle) = 0;
  // The verify text of a channel: kind 1 caller ID, kind 2 dialled digits.
  virtual std::optional<std::string> verify_info(int channel, int kind) = 0;
  // The oldest queued connection request of an unknown box.
  virtual std::optional<DeviceConnRequest> connection_request() = 0;
  // The oldest queued call note.
  virtual std::optional<DeviceCallNote> call_note() = 0;

  // Message-server library.
  virtual int start_udp_server(const std::string& address, int port) = 0;
  virtual int start_tcp_server(const std::string& address, int port) = 0;
  virtual int stop_udp_server(int wait) = 0;
  virtual int stop_tcp_server(int wait) = 0;
  virtual int release_message_server() = 0;
  virtual int init_message_server() = 0;
  // The number of channels that clients may log into.
  virtual int set_message_channel_count(int count) = 0;
  // The code a client must give to log into `channel`.
  virtual int set_auth_code(int channel, std::string_view code) = 0;
  // A state shown to the client logged into `channel`.
  virtual int set_client_channel_state(int channel, int state, int value) = 0;
};

// Board and channel parameter codes, the only definition of each.
inline constexpr int kBoardParamName = 14;
inline constexpr int kBoardParamChanCount = 15;
inline constexpr int kBoardParamHolderAddress = 16;
inline constexpr int kBoardParamHolderPort = 17;
inline constexpr int kBoardParamWebEnable = 1107;
inline constexpr int kBoardParamChannelNotify = 1108;
inline constexpr int kBoardParamEnable = 1109;
inline constexpr int kChannelParamBoxStatus = 2101;
inline constexpr int kChannelParamNumber = 2102;
inline constexpr int kChannelParamLineName = 2103;
inline constexpr int kChannelParamAgentName = 2104;
inline constexpr int kChannelParamApply = 2105;
inline constexpr int kChannelParamVoiceLevel = 2106;
inline constexpr int kChannelParamPause = 2201;
inline constexpr int kChannelParamCallNoteAnswer = 2224;

// Client message type that carries a call's session ID.
inline constexpr int kClientMsgSessionID = 100;

// Client channel state: the channel records (value 1) or not (0).
inline constexpr int kClientStateRecording = 5;

// Channel types that the core follows.
inline constexpr int kChanTypeRecording = 3;
inline constexpr int kChanTypeMobile = 5;

// Record format flag: automatic gain.
inline constexpr int kRecordFlagAgc = 0x2000;

}  // namespace kelvane::core
