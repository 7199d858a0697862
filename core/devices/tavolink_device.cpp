/*
 * Implements the device interface as thin calls into two C libraries: the tq_ functions drive the
 * boxes and channels, the msgsrv_ functions the message server. Getters that return an optional
 * give an empty one when the library's result is not 0; most other methods pass that result
 * straight on. The static_asserts let the core's parameter codes go to the library unchanged,
 * since a mismatch stops the build. Some methods take a channel's handle and others a channel
 * number; neither is checked or converted here, so the caller must pass the right one.
 */
#include "core/devices/tavolink_device.h"

#include <array>
#include <cstring>

#include "mendro.h"
#include "tavolink.h"

namespace kelvane::core {
namespace {

// The core's parameter codes are the library's.
static_assert(kBoardParamName == TQ_BDPARAM_IPADDR);
static_assert(kBoardParamChanCount == TQ_BDPARAM_CHCOUNT);
static_assert(kBoardParamHolderAddress == TQ_BDPARAM_HOLDER_IP);
static_assert(kBoardParamHolderPort == TQ_BDPARAM_HOLDER_PORT);
static_assert(kBoardParamWebEnable == TQ_BDPARAM_WEBENABLE);
static_assert(kBoardParamChannelNotify == TQ_BDPARAM_CHANNEL_NOTIFY);
static_assert(kBoardParamEnable == TQ_BDPARAM_ENABLE);
static_assert(kChannelParamBoxStatus == TQ_CHPARAM_STATUS);
static_assert(kChannelParamNumber == TQ_CHPARAM_NUMBER);
static_assert(kChannelParamLineName == TQ_CHPARAM_LINENAME);
static_assert(kChannelParamAgentName == TQ_CHPARAM_AGENTNAME);
static_assert(kChannelParamApply == TQ_CHPARAM_APPLY);
static_assert(kChannelParamVoiceLevel == TQ_CHPARAM_LEVEL);
static_assert(kChannelParamPause == TQ_CHPARAM_RECPAUSE);
static_assert(kChannelParamCallNoteAnswer == TQ_CHPARAM_NOTEACK);
static_assert(kChanTypeRecording == TQ_CHTYPE_RECORD);
static_assert(kChanTypeMobile == TQ_CHTYPE_MOBILE);
static_assert(kRecordFlagAgc == TQ_RECFLAG_AGC);

// Text parameters and serials come in buffers of 100 bytes; caller numbers
// in 64. The buffers here are larger and always end in a zero.
constexpr std::size_t kTextBuffer = 128;

template <std::size_t N>
std::string TextOf(const std::array<char, N>& buffer) {
  // Looks at no more than N - 1 characters, so a 128-byte buffer yields at most 127 even if the
  // library left no zero in it.
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size() - 1));
}

// A fixed text field of a library record, which need not end in a zero.
template <std::size_t N>
std::string FieldOf(const char (&field)[N]) {
  // Searches all N characters, unlike TextOf, so a field filled to its last byte is returned
  // whole.
  return std::string(field, strnlen(field, N));
}

}  // namespace

int TavolinkDevice::set_cfgfile(const std::string& path) {
  return tq_set_cfgfile(path.c_str());
}

int TavolinkDevice::init(int reserved, int app_code) {
  return tq_init(reserved, app_code);
}

int TavolinkDevice::release() {
  return tq_release();
}

int TavolinkDevice::channel_count() {
  return tq_get_ch_num();
}

int TavolinkDevice::board_count() {
  return tq_get_bd_num();
}

// The same library call fills text here and a number in board_int, so the caller must choose the
// method that fits the code.
std::optional<std::string> TavolinkDevice::board_text(int board, int code) {
  std::array<char, kTextBuffer> buffer{};
  if (tq_get_bd_param(board, code, buffer.data()) != 0) return std::nullopt;
  return TextOf(buffer);
}

std::optional<int> TavolinkDevice::board_int(int board, int code) {
  // The library writes through this pointer, so the variable has a fixed 32-bit width.
  std::int32_t value = 0;
  if (tq_get_bd_param(board, code, &value) != 0) return std::nullopt;
  return value;
}

std::optional<std::string> TavolinkDevice::board_serial(int board) {
  std::array<char, kTextBuffer> buffer{};
  if (tq_get_bd_sernum(board, buffer.data()) != 0) return std::nullopt;
  return TextOf(buffer);
}

int TavolinkDevice::set_board_param(int board, int code, int value) {
  // The library takes the value by address, hence the 32-bit local copy.
  const std::int32_t v = value;
  return tq_set_bd_param(board, code, &v);
}

int TavolinkDevice::open(int index) {
  return tq_open(index);
}

int TavolinkDevice::channel_type(int handle) {
  int type = 0;
  // A failed read gives 0 here, not an empty optional.
  if (tq_get_ch_type(handle, &type) != 0) return 0;
  return type;
}

int TavolinkDevice::set_channel_int(int channel, int code, int value) {
  const std::int32_t v = value;
  return tq_set_ch_param(channel, code, &v);
}

int TavolinkDevice::set_channel_text(int channel, int code, std::string_view text) {
  // A string_view need not end in a zero, which the library's text call relies on, so the text is
  // copied first. The copy lives until the call returns.
  const std::string value(text);
  return tq_set_ch_param(channel, code, value.c_str());
}

std::optional<std::string> TavolinkDevice::caller_id(int handle) {
  std::array<char, kTextBuffer> buffer{};
  if (tq_get_callerid(handle, buffer.data()) != 0) return std::nullopt;
  return TextOf(buffer);
}

int TavolinkDevice::record_file_async(int handle, const std::string& path, int format) {
  return tq_record_file_async(handle, path.c_str(), format);
}

int TavolinkDevice::record_terminate_sync(int handle) {
  return tq_record_terminate_sync(handle);
}

int TavolinkDevice::write_callinfo(const std::string& path, std::span<const std::uint8_t> block) {
  // The block's length is not passed on, so the caller must supply as many bytes as the library
  // reads.
  return tq_write_callinfo(path.c_str(), block.data());
}

// Takes one event per call and does not wait for one; an empty result ends a loop that drains the
// queue.
std::optional<DeviceEvent> TavolinkDevice::next_event() {
  tq_event event{};
  if (tq_get_event_async(&event) != 0) return std::nullopt;
  return DeviceEvent{event.code, event.channel, event.param};
}

int TavolinkDevice::send_client_msg(int channel, int type, std::string_view data) {
  const std::string value(data);
  // The size passed leaves out the terminating zero that c_str() adds.
  return tq_send_ch_client_msg(channel, type, value.c_str(), static_cast<int>(value.size()));
}

std::optional<std::string> TavolinkDevice::callee_id(int handle) {
  std::array<char, kTextBuffer> buffer{};
  if (tq_get_calleeid(handle, buffer.data()) != 0) return std::nullopt;
  return TextOf(buffer);
}

std::optional<std::string> TavolinkDevice::verify_info(int channel, int kind) {
  // The library fills up to 128 bytes; one more keeps a terminating zero.
  std::array<char, kTextBuffer + 1> buffer{};
  // With 129 bytes TextOf looks at 128, so an answer that fills all 128 is not cut by a character.
  if (tq_get_ch_verifyinfo(channel, kind, buffer.data()) != 0) return std::nullopt;
  return TextOf(buffer);
}

std::optional<DeviceConnRequest> TavolinkDevice::connection_request() {
  tq_connreq_info info{};
  if (tq_get_connreqinfo(&info) != 0) return std::nullopt;
  // The record's text fields go through FieldOf, as they may be filled without a closing zero.
  return DeviceConnRequest{FieldOf(info.serial), FieldOf(info.address), info.port};
}

std::optional<DeviceCallNote> TavolinkDevice::call_note() {
  tq_calllognote_info info{};
  if (tq_get_editcalllognote_info(&info) != 0) return std::nullopt;
  // The strings are copied out of the local record, so the result outlives it.
  return DeviceCallNote{info.channel, FieldOf(info.session_id), FieldOf(info.note)};
}

int TavolinkDevice::start_udp_server(const std::string& address, int port) {
  return msgsrv_startudpserver(address.c_str(), port);
}

int TavolinkDevice::start_tcp_server(const std::string& address, int port) {
  // MendroLink::RestartTcpServer uses the same library calls, and they take no handle, so a
  // restart there replaces the listener started here.
  return msgsrv_starttcpserver(address.c_str(), port);
}

int TavolinkDevice::stop_udp_server(int wait) {
  return msgsrv_stopudpserver(wait);
}

int TavolinkDevice::stop_tcp_server(int wait) {
  return msgsrv_stoptcpserver(wait);
}

int TavolinkDevice::release_message_server() {
  return msgsrv_release();
}

int TavolinkDevice::init_message_server() {
  return msgsrv_init(0);
}

int TavolinkDevice::set_message_channel_count(int count) {
  // Callers choose just the count; the second argument is fixed at 1.
  return msgsrv_set_chancount(count, 1);
}

int TavolinkDevice::set_auth_code(int channel, std::string_view code) {
  // Copied for its terminating zero, as in set_channel_text.
  const std::string text(code);
  return msgsrv_set_authcode(channel, text.c_str());
}

int TavolinkDevice::set_client_channel_state(int channel, int state, int value) {
  return msgsrv_set_chanst(channel, state, value);
}

}  // namespace kelvane::core
