/*
 * Stands in for the device library: a test fills the public fields, the engine calls the Device
 * methods, and the test then reads what was called. Methods that change something mostly record
 * themselves through Note, while queries answer from the fields without a record. The record has a
 * lock, so calls may come from several threads; most of the scripted fields have none and are best
 * filled before other threads use them.
 */
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/devices/device.h"

namespace kelvane::core::testing {

// A scripted device library: answers from its fields, records every call.
class FakeDevice final : public Device {
 public:
  // What a, b and c hold depends on the method: start_tcp has the port in a and the address in
  // text, while set_channel has channel, code and value. Arguments that a method does not pass on
  // stay 0 or empty.
  struct Call {
    std::string name;
    int a = 0;
    int b = 0;
    int c = 0;
    std::string text;
  };

  // The result fields are what the matching methods return. The call is recorded whatever the
  // result, so a test can also see a failed attempt.
  int init_result = 0;
  int channels = 0;
  std::vector<std::string> board_names;
  // Runs parallel to board_names and needs an entry for each name, because board_int checks the
  // index against the number of names only.
  std::vector<int> board_channels;  // -1: the count cannot be read
  std::map<int, std::string> caller_ids;
  int record_result = 0;
  int tcp_result = 0;
  int board_param_result = 0;
  // The answer to channel parameters, read on the caller's thread.
  std::atomic<int> channel_param_result{0};
  std::set<int> silent_serials;  // boxes whose serial cannot be read
  // Events that next_event hands out, oldest first.
  std::deque<DeviceEvent> events;
  std::map<int, std::string> callee_ids;
  std::map<std::pair<int, int>, std::string> verify_texts;  // (channel, kind) -> text
  std::map<std::pair<int, int>, std::string> board_texts;   // (board, code) -> text
  std::map<std::pair<int, int>, int> board_ints;            // (board, code) -> value
  std::deque<DeviceConnRequest> conn_requests;
  std::deque<DeviceCallNote> call_notes;

  void push(int code, int channel, int param = 0) { events.push_back({code, channel, param}); }

  // Returns a copy made under the lock, so the caller can go through it while other threads add
  // calls.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Keeps the order of the calls, so [0] is the first one with that name.
  std::vector<Call> calls_named(std::string_view name) const {
    std::vector<Call> out;
    for (auto& call : calls())
      if (call.name == name) out.push_back(call);
    return out;
  }

  int set_cfgfile(const std::string& path) override { return Note("set_cfgfile", 0, 0, 0, path); }
  int init(int reserved, int app_code) override {
    Note("init", reserved, app_code);
    return init_result;
  }
  int release() override { return Note("release"); }
  int channel_count() override { return channels; }
  int board_count() override { return static_cast<int>(board_names.size()); }
  // A scripted text comes first, even for a board number out of range. Without one, only the name
  // of an existing board has an answer; other codes give nullopt.
  std::optional<std::string> board_text(int board, int code) override {
    if (auto it = board_texts.find({board, code}); it != board_texts.end()) return it->second;
    if (code != kBoardParamName || board < 0 || board >= board_count()) return std::nullopt;
    return board_names[board];
  }
  std::optional<int> board_int(int board, int code) override {
    if (auto it = board_ints.find({board, code}); it != board_ints.end()) return it->second;
    if (code != kBoardParamChanCount || board < 0 || board >= board_count()) return std::nullopt;
    // Turns the scripted -1 into "no answer", as for a count the library cannot read.
    if (board_channels[board] < 0) return std::nullopt;
    return board_channels[board];
  }
  std::optional<std::string> board_serial(int board) override {
    if (silent_serials.contains(board)) return std::nullopt;
    return "SN" + std::to_string(board);
  }
  int set_board_param(int board, int code, int value) override {
    Note("set_board_param", board, code, value);
    return board_param_result;
  }
  // The handle is the channel's own index, so maps keyed by handle, such as caller_ids, can be
  // filled by channel number.
  int open(int index) override { return index; }
  // The same type for every channel; a test that needs another one changes ChanType in the core's
  // state.
  int channel_type(int) override { return kChanTypeRecording; }
  int set_channel_int(int channel, int code, int value) override {
    Note("set_channel", channel, code, value);
    return channel_param_result.load();
  }
  // Recorded under the same name as the number variant; the text goes into text, and c stays 0.
  int set_channel_text(int channel, int code, std::string_view text) override {
    Note("set_channel", channel, code, 0, std::string(text));
    return channel_param_result.load();
  }
  // An unscripted handle gives an empty string, so the query succeeds without a number. callee_id
  // differs: it gives nullopt.
  std::optional<std::string> caller_id(int handle) override {
    std::lock_guard lock(mutex_);
    auto it = caller_ids.find(handle);
    if (it == caller_ids.end()) return std::string();
    return it->second;
  }
  int record_file_async(int handle, const std::string& path, int format) override {
    Note("record", handle, format, 0, path);
    return record_result;
  }
  int record_terminate_sync(int handle) override { return Note("terminate", handle); }
  int write_callinfo(const std::string& path, std::span<const std::uint8_t> block) override {
    // Copied because the span only refers to the caller's memory. Each call replaces the block
    // before it.
    last_block.assign(block.begin(), block.end());
    Note("write_callinfo", 0, 0, 0, path);
    return -1;
  }
  std::optional<DeviceEvent> next_event() override {
    if (events.empty()) return std::nullopt;
    // Copied before pop_front, which destroys the element in the queue.
    const DeviceEvent event = events.front();
    events.pop_front();
    return event;
  }
  int send_client_msg(int channel, int type, std::string_view data) override {
    return Note("client_msg", channel, type, 0, std::string(data));
  }
  std::optional<std::string> callee_id(int handle) override {
    auto it = callee_ids.find(handle);
    if (it == callee_ids.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> verify_info(int channel, int kind) override {
    auto it = verify_texts.find({channel, kind});
    if (it == verify_texts.end()) return std::nullopt;
    return it->second;
  }
  // Takes the request out of the queue, so each one is handed out once and the size left shows
  // whether it was fetched.
  std::optional<DeviceConnRequest> connection_request() override {
    if (conn_requests.empty()) return std::nullopt;
    DeviceConnRequest request = conn_requests.front();
    conn_requests.pop_front();
    return request;
  }
  std::optional<DeviceCallNote> call_note() override {
    if (call_notes.empty()) return std::nullopt;
    DeviceCallNote note = call_notes.front();
    call_notes.pop_front();
    return note;
  }
  int start_udp_server(const std::string& address, int port) override {
    return Note("start_udp", port, 0, 0, address);
  }
  int start_tcp_server(const std::string& address, int port) override {
    Note("start_tcp", port, 0, 0, address);
    return tcp_result;
  }
  int stop_udp_server(int wait) override { return Note("stop_udp", wait); }
  int stop_tcp_server(int wait) override { return Note("stop_tcp", wait); }
  int release_message_server() override { return Note("release_msgsrv"); }
  int init_message_server() override { return Note("init_msgsrv"); }
  int set_message_channel_count(int count) override { return Note("msgsrv_chancount", count); }
  int set_auth_code(int channel, std::string_view code) override {
    return Note("authcode", channel, 0, 0, std::string(code));
  }
  int set_client_channel_state(int channel, int state, int value) override {
    return Note("client_state", channel, state, value);
  }

  std::vector<std::uint8_t> last_block;

 private:
  // Returns 0 so that methods without a scripted result can return it directly. It takes the lock
  // itself, and std::mutex is not recursive, so a method must not call it while holding mutex_.
  int Note(std::string name, int a = 0, int b = 0, int c = 0, std::string text = {}) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(name), a, b, c, std::move(text)});
    return 0;
  }
  // Mutable because calls() is const and still has to lock.
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace kelvane::core::testing
