#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "base/record_ring.h"
#include "base/tables.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/udp_socket.h"
#include "platform/worker.h"
#include "recording/recording_engine.h"
#include "tavolink.h"

namespace kelvane::tavolink {

class BoxCommands;
class lib_logger;
struct TavoConfig;

// The web-monitor service: one outside client follows the channels over
// UDP. It gets the host's column captions and widths, its user list and,
// twice a second, every channel's row; it may listen to channels (their
// voice is relayed to it) and hand the host short user-log entries.
// Clients are taken only from the address "tavo.ini" allows.
class WebMonitor final : public StreamUsers {
 public:
  static constexpr std::uint32_t kRequestMagic = 0x18186666;
  static constexpr std::uint32_t kReplyMagic = 0x66661818;
  static constexpr std::uint32_t kRelayMagic = 0x88881616;
  static constexpr std::size_t kRequestSize = 48;
  static constexpr std::size_t kMessageSize = 168;
  static constexpr int kColumns = 15;
  static constexpr int kUsers = 100;
  static constexpr std::size_t kRights = 140;
  static constexpr std::uint32_t kTimeoutMs = 5001;
  static constexpr std::uint32_t kKeepAliveMs = 500;
  static constexpr std::uint32_t kRowsMs = 500;
  static constexpr std::uint32_t kResendMs = 5000;
  static constexpr int kSenderPeriodMs = 30;
  static constexpr int kWaitCheckMs = 4500;

  WebMonitor(const TavoConfig& config, const Tables& tables, BoxCommands& commands,
             RecordingEngine& recording, lib_logger& logger);
  ~WebMonitor() override;
  WebMonitor(const WebMonitor&) = delete;
  WebMonitor& operator=(const WebMonitor&) = delete;

  // Tests: the tick of the time-outs (null: the real one). Before start().
  void set_clock(const platform::Clock* clock) { clock_ = clock; }

  // tq_init: empty tables, widths 50. tq_release: the service stopped.
  void reset();
  void stop(int wait_ms);

  // The exports.
  int start();
  int set_column_count(int count);
  int set_column_info(int row, int column, const char* text);
  int set_column_width(int column, int width, int alignment);
  int set_user_count(int count);
  int set_user_name(int user, const char* name, int kind, int value_b, int value_a);
  int set_user_rights(int user, const char* rights, int length);
  int finish_user_info();
  int take_user_log(tq_webmon_userlog* out);

  // Every voice record of a channel (the receive threads).
  void relay_voice(int channel, std::span<const std::uint8_t> alaw);
  bool running() const { return running_.load(); }
  platform::Endpoint local_endpoint() const { return socket_.local_endpoint(); }
  bool connected() const;

  // StreamUsers.
  int pc_listen_channel() const override { return -1; }
  bool web_monitor_listens(int channel) const override;

  // One pass of the sender thread, and one request as the receive thread
  // takes it.
  void send_pass();
  void on_request(std::span<const std::uint8_t> bytes, platform::Endpoint from);

 private:
  struct User {
    std::string name;
    int kind = 0;
    int value_a = 1;
    int value_b = 0;
    int rights_length = 0;
    std::array<std::uint8_t, kRights> rights{};
  };
  using Message = std::array<std::uint8_t, kMessageSize>;

  platform::Tick now() const { return clock_ != nullptr ? clock_->tick() : platform::tick_now(); }
  int bind_and_run(std::uint32_t address);
  void receive_loop(const std::atomic<bool>& running);
  void wait_for_address(const std::atomic<bool>& running);
  void send(const Message& m, platform::Endpoint to);
  void send_tables(platform::Endpoint to);
  void send_users(platform::Endpoint to);
  void send_rows(platform::Endpoint to);

  const TavoConfig& config_;
  const Tables& tables_;
  BoxCommands& commands_;
  RecordingEngine& recording_;
  lib_logger& logger_;
  const platform::Clock* clock_ = nullptr;
  std::atomic<bool> running_{false};
  std::uint32_t allowed_ = 0;

  // The host's tables.
  mutable std::mutex table_lock_;
  int column_count_ = 0;
  std::array<std::string, kColumns> captions_;
  std::array<int, kColumns> widths_{};
  std::array<std::uint8_t, kColumns> alignments_{};
  std::array<std::array<std::string, kColumns>, kMaxChannels> cells_;
  int user_count_ = 0;
  std::array<User, kUsers> users_;
  std::array<std::atomic<int>, kMaxChannels> listen_{};
  RecordRing<tq_webmon_userlog, 32> user_log_;

  // The client.
  mutable std::mutex client_lock_;
  bool connected_ = false;
  platform::Endpoint client_;  // address and reply port
  std::uint16_t source_port_ = 0;
  platform::Tick last_heard_ = 0;
  platform::Tick last_sent_ = 0;
  platform::Tick last_rows_ = 0;
  platform::Tick connected_at_ = 0;
  bool resent_ = false;

  std::mutex send_lock_;
  platform::UdpSocket socket_;
  platform::Worker receiver_;
  platform::Worker sender_;
  platform::Worker waiter_;
  platform::Event waiter_stop_;
};

}  // namespace kelvane::tavolink
