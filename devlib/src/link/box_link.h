#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/record_ring.h"
#include "base/tables.h"
#include "commands/command_sender.h"
#include "link/box_messages.h"
#include "link/caller_id.h"
#include "link/channel_state_machine.h"
#include "link/link_parts.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/udp_socket.h"
#include "platform/worker.h"
#include "tavolink.h"

namespace kelvane::tavolink {

class dev_record;

// The UDP link to the boxes: the sockets, the receive threads, the board
// supervisor (login, heartbeat, heart timeout, logout, reconnection), the
// connection requests of boxes that call in (connection mode 2) and the
// network watcher that waits for a usable local address.
class BoxLink final : public BoardTransport {
 public:
  static constexpr int kBindTries = 30;
  static constexpr int kSupervisorPeriodMs = 100;
  static constexpr int kHeartbeatPeriodMs = 500;
  static constexpr std::uint32_t kStatusRequestMs = 4999;
  static constexpr std::uint32_t kReconnectMs = 8000;
  static constexpr std::uint32_t kLoginWaitMs = 8001;
  static constexpr std::uint32_t kWatchCheckMs = 4500;
  static constexpr std::uint32_t kConnReqEventGapMs = 8000;
  // The stop waits for the logouts to be sent, and no longer: two supervisor
  // passes are not always enough on a loaded machine.
  static constexpr int kLogoutWaitMs = 1000;
  static constexpr std::size_t kControlBuffer = 1344;
  static constexpr std::size_t kLargeDataBuffer = 1052;
  static constexpr std::size_t kConnReqSlots = 64;

  // The PC's usable address for a configured address text (empty: none
  // configured); no value while the PC has none.
  using AddressSource = std::function<std::optional<std::uint32_t>(std::string_view configured)>;

  explicit BoxLink(const LinkParts& parts);
  ~BoxLink() override;
  BoxLink(const BoxLink&) = delete;
  BoxLink& operator=(const BoxLink&) = delete;

  // Tests: the tick that drives the supervisor (null: the real tick) and the
  // address look-up. Set before tq_init.
  void set_clock(const platform::Clock* clock);
  void set_address_source(AddressSource source);
  // The link's tick: the test clock when one is set, else the real one (read
  // without an object, since the link may run while static objects go).
  platform::Tick tick() const { return clock_ != nullptr ? clock_->tick() : platform::tick_now(); }

  // Empties the rings and the caller-ID work areas (before start()).
  void prepare();
  // Binds the sockets and starts the link threads: 0; -1 no usable local
  // address yet (start_watcher() then waits for one); -2 a socket did not bind.
  int start();
  void start_watcher();
  // Logs out of the boxes that are online, then stops every link thread,
  // waking those blocked in a receive, and closes the sockets. `wait_ms`
  // bounds each wait for a thread (-1: no bound).
  void stop(int wait_ms);

  // The connection mode in force: 2, or 1 for every other configured value.
  int mode() const { return mode_; }
  bool running() const { return running_.load(); }
  int local_port(int board) const;
  int largedata_port() const { return largedata_port_.load(); }

  // A box went offline: events for the board and each of its channels.
  void board_offline(int board);
  // Link commands from the box (dispatched by BoxMessages).
  void on_login_reply(int board, const dev_record& record);
  void on_board_info(int board, const dev_record& record);
  void on_logout_finished(int board);
  void on_link_dropped(int board);
  // A control record of command 19 on the shared socket.
  void on_connection_request(const dev_record& record, platform::Endpoint from);

  ChannelCid& caller_ids(int channel) { return (*cids_)[static_cast<std::size_t>(channel)]; }
  BoxMessages& messages() { return messages_; }
  ChannelStateMachine& channels() { return channels_; }
  // tq_get_connreqinfo: -1 for NULL or none queued, else 0.
  int take_connreq(tq_connreq_info* out);

  // Voice records handed on per channel.
  void count_voice_record(int channel) {
    voice_records_[static_cast<std::size_t>(channel)].fetch_add(1, std::memory_order_relaxed);
  }
  std::uint64_t voice_records(int channel) const {
    return voice_records_[static_cast<std::size_t>(channel)].load(std::memory_order_relaxed);
  }

  // One pass of the board supervisor (its thread runs it every 100 ms).
  void supervise();
  // The heartbeat's playback flags of a box: bit i set while channel i plays.
  std::uint32_t playing_channels(int board) const;

  std::error_code send(int board, std::span<const std::byte> data,
                       const platform::Endpoint& to) override;

 private:
  struct RecentSender {
    std::uint64_t key = 0;
    platform::Tick at = 0;
  };

  int bind_and_start(std::uint32_t local);
  int bind_from(platform::UdpSocket& socket, std::uint32_t local, int first_port, int& bound);
  void start_threads();
  void supervise_board(int board, platform::Tick now);
  void send_login(int board);
  void board_receive(int board, const std::atomic<bool>& running);
  void shared_receive(const std::atomic<bool>& running);
  void largedata_receive(const std::atomic<bool>& running);
  void watch(const std::atomic<bool>& running, platform::Tick started);
  void set_peer(int board, std::uint32_t address, int port);
  void clear_peer(int board);
  // The board whose current address and box port sent this; -1 none.
  int board_from(platform::Endpoint from) const;
  bool connreq_allowed(platform::Endpoint from, platform::Tick now);
  void wait_for_logouts(std::span<const int> boards);

  Tables& tables_;
  const TavoConfig& config_;
  const LibraryState& state_;
  lib_logger& logger_;
  EventQueue& events_;
  CommandRings& rings_;
  CommandSender& sender_;
  BoxCommands& commands_;
  LinkConsumer& consumer_;
  const platform::Clock* clock_;
  AddressSource address_source_;
  std::unique_ptr<std::array<ChannelCid, kMaxChannels>> cids_;
  ChannelStateMachine channels_;
  BoxMessages messages_;

  int mode_ = 1;
  std::atomic<bool> running_{false};
  std::uint32_t local_address_ = 0;
  std::string largedata_address_;
  std::atomic<int> largedata_port_{0};

  std::array<platform::UdpSocket, kMaxBoards> board_sockets_;
  std::array<std::mutex, kMaxBoards> board_locks_;
  std::array<platform::Worker, kMaxBoards> board_receivers_;
  // Where each box is reached: address << 16 | port, with bit 48 set; 0 none.
  std::array<std::atomic<std::uint64_t>, kMaxBoards> peers_{};
  platform::UdpSocket shared_socket_;
  std::mutex shared_lock_;
  platform::Worker shared_receiver_;
  platform::UdpSocket largedata_socket_;
  platform::Worker largedata_receiver_;
  platform::Worker supervisor_;
  platform::Worker watcher_;
  platform::Event watcher_stop_;

  RecordRing<tq_connreq_info, kConnReqSlots> connreqs_;
  std::array<RecentSender, 32> recent_senders_{};
  std::array<std::atomic<std::uint64_t>, kMaxChannels> voice_records_{};
};

}  // namespace kelvane::tavolink
