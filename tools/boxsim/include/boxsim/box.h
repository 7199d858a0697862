#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "boxsim/media_wire.h"
#include "boxsim/script.h"
#include "boxsim/voice_source.h"
#include "boxsim/wire.h"
#include "platform/net_address.h"
#include "platform/udp_socket.h"

namespace kelvane::boxsim {

inline constexpr std::uint16_t kLargeDataPort = 7000;

struct BoxConfig {
  // The box's own loopback address; empty picks a free one in 127/8.
  std::string address;
  std::uint16_t control_port = 6000;
  // 1 to 32 channels; types 1 trunk, 3 recording/monitor, 5 mobile, 6 speech.
  std::vector<int> channel_types = std::vector<int>(8, 3);
  std::string serial;  // empty: made from the address
  std::array<std::uint8_t, 2> version{2, 1};
  std::string user = "velko";
  std::string password = "velko";
  // 1: the PC logs in to the box; 2: the box asks the PC at `pc` to connect.
  int connection_mode = 1;
  platform::Endpoint pc;
  int connect_request_ms = 1000;
  // Unprompted status reports and status blocks while logged in; 0 = never.
  int status_report_ms = 1000;
  int status_block_ms = 5000;
  bool sim_present = true;  // mobile channels
  // Sequence number of the box's first control record; it counts on (as a
  // 32-bit value, wrapping) for the life of the box.
  std::uint32_t first_sequence = 1000;
  // Received datagrams kept for queries; the oldest go beyond this (a long
  // run of heartbeats must not grow without bound).
  std::size_t keep_received = 10000;
  // Playback: the play buffer in 512-byte packets, how often a playing
  // channel asks for more (message 24), and how long one packet plays.
  int play_buffer_packets = 16;
  int play_request_ms = 40;
  int play_packet_ms = 64;
  // Whether SMS parts and texts to speak are answered (81/82, 25/26).
  bool answer_media = false;
  // How long a text to speak takes before the speech-end record.
  int speech_ms = 200;
};

// How the box answers the next logins.
struct LoginAnswer {
  enum class Kind { kCheck, kRefuse, kSilent };
  Kind kind = Kind::kCheck;  // kCheck: accept, or cause 2/3/4 from user, password, holder
  std::int32_t cause = 0;
  std::string holder;
  std::uint16_t holder_port = 0;

  static LoginAnswer check() { return {}; }
  static LoginAnswer refuse(std::int32_t cause, std::string holder = {}, std::uint16_t port = 0) {
    return {Kind::kRefuse, cause, std::move(holder), port};
  }
  static LoginAnswer silent() { return {Kind::kSilent, 0, {}, 0}; }
};

// One datagram the box received (on its control port or on port 7000).
struct Received {
  std::chrono::steady_clock::time_point at;
  platform::Endpoint from;
  bool large_data_port = false;
  std::optional<wire::PcCommand> command;
  std::optional<wire::LargeData> large_data;
  std::optional<wire::PlayPacket> play;
  std::vector<std::uint8_t> bytes;
};

// One simulated box. Every method is thread-safe; waits take a timeout and
// report whether the condition came true in time.
class Box {
 public:
  using Duration = std::chrono::milliseconds;
  using TimePoint = std::chrono::steady_clock::time_point;

  Box(BoxConfig config, platform::UdpSocket control, platform::UdpSocket large_data,
      platform::UdpSocket* stray, int voice_records_per_datagram);
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  const BoxConfig& config() const { return config_; }
  int channel_count() const { return static_cast<int>(channels_.size()); }
  platform::Endpoint control_endpoint() const;
  platform::Endpoint large_data_endpoint() const;

  // --- answers and faults
  void set_login_answer(LoginAnswer answer);
  // The next n control records get a sequence number but are not sent.
  void drop_next(int n = 1);
  // The next n control records are sent twice.
  void duplicate_next(int n = 1);
  // The next control record is held back and sent after the one that follows.
  void reorder_next();
  // The box stops answering and sending (it is lost to the PC) until come_back().
  void lose();
  void come_back();
  // While on, everything the box sends leaves from another address.
  void send_from_wrong_address(bool on);

  // --- line activity
  // The audio a channel streams; channel -1 sets every channel.
  void set_voice(int channel, VoiceSource source);
  void set_status_value(int channel, std::int8_t value);
  // Starts a script on a channel, replacing one that still runs there.
  void run(int channel, Script script);
  bool script_done(int channel) const;
  bool wait_script_done(int channel, Duration timeout) const;
  // One control record for a channel now (no-op without a session). The
  // channel byte is sent as given, so a test can name a channel the box lacks.
  void send_control(int channel, std::uint8_t command, std::int32_t param = 0,
                    std::span<const std::uint8_t> data = {});
  // A call-log note; the channel is sent as given (plus one).
  void send_note(int channel, std::string session, std::string note);
  // Any bytes as one datagram from the control port to the PC (no sequence
  // number, no faults but loss and the wrong address).
  void send_datagram(std::span<const std::uint8_t> bytes);
  void send_board_info();
  void send_status_report();
  void send_status_block();
  // Sends command 12 and ends the session.
  void drop_link();
  // A received SMS part, from the control port to the PC's large-data port.
  void send_sms(const wire::ReceivedSms& sms);

  // --- what happened
  bool logged_in() const;
  bool wait_logged_in(bool in, Duration timeout) const;
  platform::Endpoint peer() const;             // the PC's endpoint of the session
  platform::Endpoint large_data_peer() const;  // from command 44
  bool streaming(int channel) const;
  bool wait_streaming(int channel, bool on, Duration timeout) const;
  std::uint64_t voice_records_sent(int channel) const;
  std::uint32_t next_sequence() const;
  // Line state as the status block reports it (1 off hook, 2 on hook, 4 offline, ...).
  int line_state(int channel) const;
  // Playback: whether the channel is in play mode, and the audio of every
  // play packet it took while it was, in order.
  bool playing(int channel) const;
  std::vector<std::array<std::uint8_t, wire::kPlayAudio>> played(int channel) const;
  bool wait_played(int channel, std::size_t packets, Duration timeout) const;

  // The datagrams kept (the newest `keep_received`).
  std::vector<Received> received() const;
  // Datagrams received so far, including those no longer kept: the index of
  // the next one, for wait_for's `from`.
  std::size_t received_count() const;
  // The first received datagram with index `from` or later that matches.
  std::optional<Received> wait_for(const std::function<bool(const Received&)>& match,
                                   Duration timeout, std::size_t from = 0) const;
  std::optional<wire::PcCommand> wait_for_command(std::uint8_t command, Duration timeout,
                                                  int channel = -1, std::size_t from = 0) const;
  std::size_t count_commands(std::uint8_t command) const;
  void clear_received();

  // --- driven by the simulator's threads
  platform::UdpSocket& control_socket() { return control_; }
  platform::UdpSocket& large_data_socket() { return large_; }
  void on_datagram(std::span<const std::uint8_t> bytes, platform::Endpoint from,
                   bool large_data_port, TimePoint now);
  void service(TimePoint now);
  void voice_round();

 private:
  struct Channel {
    int type = 3;
    int line_state = 2;
    int ring_count = 0;
    bool vox = false;
    std::int8_t status_value = 0;
    bool streaming = false;
    std::uint16_t stream_port = 0;
    VoiceSource source;
    std::size_t position = 0;
    std::uint64_t voice_sent = 0;
    std::vector<Script::Step> steps;
    std::size_t step = 0;
    TimePoint due;
    bool playing = false;
    std::size_t play_queued = 0;
    std::vector<std::array<std::uint8_t, wire::kPlayAudio>> played;
    TimePoint next_play_request;
    TimePoint next_play_out;
    bool speaking = false;
    TimePoint speech_end;
  };

  bool valid(int channel) const { return channel >= 0 && channel < channel_count(); }
  void handle_command(const wire::PcCommand& command, platform::Endpoint from, TimePoint now);
  void handle_login(const wire::PcCommand& command, platform::Endpoint from, TimePoint now);
  void end_session();
  void emit(wire::ControlRecord record, platform::Endpoint to);
  void emit_to_peer(wire::ControlRecord record);
  void send_raw(std::span<const std::uint8_t> bytes, platform::Endpoint to);
  void apply_effect(Channel& channel, std::uint8_t command, std::int32_t param);
  void run_steps(int index, TimePoint now);
  void status_report_locked();
  void status_block_locked();
  void board_info_locked();
  void drop_link_locked();
  void on_large_data(const Received& r, TimePoint now);
  void play_round(int index, TimePoint now);

  const BoxConfig config_;
  platform::UdpSocket control_;
  platform::UdpSocket large_;
  platform::UdpSocket* const stray_;
  const int records_per_datagram_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Channel> channels_;
  LoginAnswer login_answer_;
  bool logged_in_ = false;
  platform::Endpoint peer_;
  platform::Endpoint large_data_peer_;
  int heart_timeout_ms_ = 5000;
  TimePoint last_heard_;
  std::uint32_t next_sequence_ = 0;
  int drop_ = 0;
  int duplicate_ = 0;
  bool reorder_ = false;
  std::optional<std::array<std::uint8_t, wire::kRecordSize>> held_;
  bool lost_ = false;
  bool wrong_address_ = false;
  TimePoint next_report_;
  TimePoint next_block_;
  TimePoint next_connect_;
  std::size_t report_rotation_ = 0;
  std::deque<Received> received_;
  std::size_t received_base_ = 0;  // index of received_.front()
};

}  // namespace kelvane::boxsim
