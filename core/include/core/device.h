#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::core {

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

  // Message-server library.
  virtual int start_udp_server(const std::string& address, int port) = 0;
  virtual int start_tcp_server(const std::string& address, int port) = 0;
  virtual int stop_udp_server(int wait) = 0;
  virtual int stop_tcp_server(int wait) = 0;
  virtual int release_message_server() = 0;
};

// Board and channel parameter codes the core uses.
inline constexpr int kBoardParamName = 14;
inline constexpr int kBoardParamChanCount = 15;
inline constexpr int kBoardParamChannelNotify = 1108;
inline constexpr int kBoardParamEnable = 1109;
inline constexpr int kChannelParamNumber = 2102;
inline constexpr int kChannelParamLineName = 2103;
inline constexpr int kChannelParamAgentName = 2104;
inline constexpr int kChannelParamApply = 2105;

// Channel types that the core follows.
inline constexpr int kChanTypeRecording = 3;
inline constexpr int kChanTypeMobile = 5;

// Record format flag: automatic gain.
inline constexpr int kRecordFlagAgc = 0x2000;

}  // namespace kelvane::core
