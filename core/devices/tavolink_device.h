/*
 * Adapter that gives the engine one Device interface over the vendor libraries. The header
 * declares no fields, so what the engine remembers about boxes and calls lives elsewhere, in its
 * board and channel tables. Events come in through next_event, and the handlers answer them with
 * the other calls. An empty optional means that no value was obtained, which callers replace with
 * a default or take as a reason to stop.
 */
#pragma once

#include "core/devices/device.h"

namespace kelvane::core {

// The Device calls made into libtavolink and libmendro.
class TavolinkDevice final : public Device {
 public:
  int set_cfgfile(const std::string& path) override;
  int init(int reserved, int app_code) override;
  int release() override;
  int channel_count() override;
  int board_count() override;
  std::optional<std::string> board_text(int board, int code) override;
  std::optional<int> board_int(int board, int code) override;
  std::optional<std::string> board_serial(int board) override;
  int set_board_param(int board, int code, int value) override;
  int open(int index) override;
  int channel_type(int handle) override;
  // The channel is the index into the channel table. Calls with a handle parameter take the row's
  // DevHandle instead; both are plain ints, so the compiler won't catch a mix-up.
  int set_channel_int(int channel, int code, int value) override;
  int set_channel_text(int channel, int code, std::string_view text) override;
  std::optional<std::string> caller_id(int handle) override;
  int record_file_async(int handle, const std::string& path, int format) override;
  int record_terminate_sync(int handle) override;
  int write_callinfo(const std::string& path, std::span<const std::uint8_t> block) override;
  std::optional<DeviceEvent> next_event() override;
  int send_client_msg(int channel, int type, std::string_view data) override;
  std::optional<std::string> callee_id(int handle) override;
  // The engine passes kind 1 for the caller's number and kind 2 for the dialled digits.
  std::optional<std::string> verify_info(int channel, int kind) override;
  std::optional<DeviceConnRequest> connection_request() override;
  std::optional<DeviceCallNote> call_note() override;
  int start_udp_server(const std::string& address, int port) override;
  int start_tcp_server(const std::string& address, int port) override;
  int stop_udp_server(int wait) override;
  int stop_tcp_server(int wait) override;
  int release_message_server() override;
  int init_message_server() override;
  int set_message_channel_count(int count) override;
  int set_auth_code(int channel, std::string_view code) override;
  int set_client_channel_state(int channel, int state, int value) override;
};

}  // namespace kelvane::core
