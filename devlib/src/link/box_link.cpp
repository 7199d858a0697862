/*
 * Keeps the UDP link to the boxes: binds the sockets, runs the threads that receive, send and
 * supervise, and moves each board through connect, login, online and logout. In mode 1 each board
 * has its own socket and logs in to its configured address; in mode 2 the boards share one socket
 * and a board waits until its box asks for a connection. supervise() makes the timed state
 * changes, and arriving replies and requests make further ones. prepare() has to run before
 * start() or start_watcher(), since it settles the mode. stop() logs out online boxes before it
 * closes the sockets.
 */
#include "link/box_link.h"

#include <chrono>
#include <thread>

#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/library_state.h"
#include "base/tavo_config.h"
#include "base/text_cut.h"
#include "commands/box_commands.h"
#include "commands/command_rings.h"
#include "link/dev_record.h"
#include "link/link_consumer.h"

namespace kelvane::tavolink {
namespace {

constexpr std::uint8_t kBoxConnectRequest = 19;
constexpr std::int32_t kLoginAccepted = 1;
constexpr int kSimNibble = 6;
constexpr int kReceiveErrorPauseMs = 30;
constexpr int kWatchPassMs = 30;
// Sits just above the 48 bits of address and port, so that a set peer is never 0, the value that
// stands for no peer.
constexpr std::uint64_t kPeerSet = std::uint64_t{1} << 48;

// Packs address and port into one value, so that a receiver thread reads both in a single atomic
// load and never sees a new address with an old port. Address 0x0A000005 with port 8000 (0x1F40)
// gives 0x10A0000051F40.
std::uint64_t peer_key(std::uint32_t address, int port) {
  return kPeerSet | static_cast<std::uint64_t>(address) << 16 | static_cast<std::uint16_t>(port);
}

std::string dotted(std::uint32_t address) {
  return platform::Endpoint{address, 0}.address_text();
}

// The pause after a failed receive, cut short by a stop.
void pause_after_error(const std::atomic<bool>& running) {
  // Six naps of 5 ms make up the 30 ms. The pause keeps a socket that fails at once from spinning
  // its receive loop.
  for (int waited = 0; waited < kReceiveErrorPauseMs && running; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// messages_ is handed channels_, and both are handed this link, so channels_ has to stay declared
// before messages_ in the class: members are built in the order of declaration, not of this list.
BoxLink::BoxLink(const LinkParts& parts)
    : tables_(parts.tables),
      config_(parts.config),
      state_(parts.state),
      logger_(parts.logger),
      events_(parts.events),
      rings_(parts.rings),
      sender_(parts.sender),
      commands_(parts.commands),
      consumer_(parts.consumer),
      clock_(nullptr),
      address_source_(
          [](std::string_view configured) { return platform::usable_address(configured); }),
      cids_(std::make_unique<std::array<ChannelCid, kMaxChannels>>()),
      channels_(parts.tables, parts.config, parts.state, parts.logger, parts.events, parts.commands,
                parts.consumer, *this),
      messages_(parts.tables, parts.logger, parts.events, parts.commands, parts.consumer, *this,
                channels_) {}

BoxLink::~BoxLink() {
  stop(-1);
}

void BoxLink::set_clock(const platform::Clock* clock) {
  clock_ = clock;
}

void BoxLink::set_address_source(AddressSource source) {
  address_source_ = std::move(source);
}

int BoxLink::local_port(int board) const {
  return tables_.boards[board].local_port;
}

// Drops what an earlier run left behind and settles mode_ for the coming one. The mode must not
// change while the link runs: bind_and_start() opens only the sockets of that mode, and send()
// picks its socket by it.
void BoxLink::prepare() {
  const platform::Tick now = tick();
  for (auto& slot : *cids_) {
    std::lock_guard guard(slot.lock);
    slot.work.reset(now);
  }
  for (auto& count : voice_records_)
    count = 0;
  for (auto& peer : peers_)
    peer = 0;
  recent_senders_ = {};
  connreqs_.clear();
  messages_.clear_notes();
  const int configured = config_.conn_mode;
  mode_ = configured == 2 ? 2 : 1;
  if (configured != 1 && configured != 2) {
    logger_.log(kLogNotice, "connection mode %d runs as mode 1\n", configured);
  }
}

// ---------------------------------------------------------------- start and stop

int BoxLink::start() {
  const std::optional<std::uint32_t> local = address_source_(config_.local_ip);
  if (!local) return -1;
  return bind_and_start(*local);
}

// Tries kBindTries ports upwards from first_port; a number outside 0 to 65535 uses up a try
// without being opened. The bound port is read back from the socket, because with port 0 only the
// system knows it.
int BoxLink::bind_from(platform::UdpSocket& socket, std::uint32_t local, int first_port,
                       int& bound) {
  int port = first_port;
  for (int tries = 0; tries < kBindTries; ++tries, ++port) {
    // Port 0 lets the system pick a free port.
    if (port >= 0 && port <= 0xffff && !socket.open({local, static_cast<std::uint16_t>(port)})) {
      socket.clear_wake();
      bound = socket.local_endpoint().port;
      return 0;
    }
  }
  bound = port;  // one above the last tried
  return -2;
}

// Opens the sockets of the current mode and the large data socket, and starts the threads only
// when all of them are bound. Sockets opened before a failure stay open until stop() closes them.
int BoxLink::bind_and_start(std::uint32_t local) {
  const TavoConfig& config = config_;
  Tables& t = tables_;
  local_address_ = local;
  const std::string address = dotted(local);
  const int boards = t.board_count;

  if (mode_ == 2) {
    // The shared socket gets just the configured port, with no search upwards as in mode 1.
    if (config.local_port < 0 || config.local_port > 0xffff ||
        shared_socket_.open({local, static_cast<std::uint16_t>(config.local_port)})) {
      return -2;
    }
    shared_socket_.clear_wake();
    const int shared_port = shared_socket_.local_endpoint().port;
    for (int b = 0; b < boards; ++b) {
      t.boards[b].local_port = shared_port;
      t.boards[b].current_address.set({});
      t.boards[b].box_port = 0;
      clear_peer(b);
    }
  } else {
    int next = config.local_port;
    for (int b = 0; b < boards; ++b) {
      int bound = 0;
      if (bind_from(board_sockets_[b], local, next, bound) != 0) {
        logger_.log(kLogError, "create udp socket(%s:%d) fail!", address.c_str(), bound);
        return -2;
      }
      t.boards[b].local_port = bound;
      // The next board searches from one above the port just bound. From 7000 with 7001 taken,
      // board 0 gets 7000, board 1 gets 7002 and board 2 starts at 7003.
      next = bound + 1;
    }
  }

  int large_port = 0;
  if (bind_from(largedata_socket_, local, config.local_port_large_data, large_port) != 0) {
    logger_.log(kLogError, "create largedata udp socket(%s:%d) fail!", address.c_str(), large_port);
    return -2;
  }
  largedata_address_ = address;
  largedata_port_ = large_port;
  start_threads();
  return 0;
}

// Each board's state is set before its receiver runs, because on_connection_request() ignores a
// board that is not yet in kLinkWaitRequest. The supervisor starts after the sender, which by then
// has its transport for the commands the supervisor queues.
void BoxLink::start_threads() {
  Tables& t = tables_;
  const int boards = t.board_count;
  running_ = true;
  if (mode_ == 2) {
    for (int b = 0; b < boards; ++b)
      t.boards[b].link_state = kLinkWaitRequest;
    shared_receiver_.start(
        "tq-shared-recv", [this](const std::atomic<bool>& running) { shared_receive(running); },
        [this] { shared_socket_.wake(); });
  } else {
    for (int b = 0; b < boards; ++b) {
      if (const auto address = platform::parse_ipv4(t.boards[b].current_address.get())) {
        set_peer(b, *address, t.boards[b].box_port);
      }
      // Starting in kLinkConnect rather than kLinkIdle lets the first supervisor pass log in
      // without the kReconnectMs wait.
      t.boards[b].link_state = kLinkConnect;
      board_receivers_[b].start(
          "tq-board-recv",
          [this, b](const std::atomic<bool>& running) { board_receive(b, running); },
          [this, b] { board_sockets_[b].wake(); });
    }
  }
  sender_.set_transport(this);
  sender_.start();
  supervisor_.start_periodic("tq-supervisor", kSupervisorPeriodMs, [this] { supervise(); });
  largedata_receiver_.start(
      "tq-large-recv", [this](const std::atomic<bool>& running) { largedata_receive(running); },
      [this] { largedata_socket_.wake(); });
}

// Sets running_ although no socket is open yet: watch() ends as soon as the flag is false. The
// start time is taken here, so the first address check is due kWatchCheckMs after this call.
void BoxLink::start_watcher() {
  watcher_stop_.reset();
  running_ = true;
  const platform::Tick started = tick();
  watcher_.start(
      "tq-net-watch",
      [this, started](const std::atomic<bool>& running) { watch(running, started); },
      [this] { watcher_stop_.set(); });
}

// Wakes every kWatchPassMs but looks for a local address only every kWatchCheckMs. Once one is
// found it binds a single time and the thread ends; the running_ flag lets stop() end the loop as
// well.
void BoxLink::watch(const std::atomic<bool>& running, platform::Tick started) {
  platform::Tick last_check = started;
  while (running && running_) {
    if (watcher_stop_.wait(kWatchPassMs)) return;
    const platform::Tick now = tick();
    if (platform::ticks_since(last_check, now) < kWatchCheckMs) continue;
    last_check = now;
    const auto local = address_source_(config_.local_ip);
    if (!local) continue;
    // Whether it bound or not, the watcher's work is over.
    bind_and_start(*local);
    return;
  }
}

// Polls until no listed board is still in kLinkLogoutRequested and their command rings are empty,
// for at most kLogoutWaitMs. It waits for the logouts to be taken for sending, not for the boxes
// to answer. Without a running supervisor nothing would move the state on, so it returns at once.
void BoxLink::wait_for_logouts(std::span<const int> boards) {
  if (boards.empty() || !supervisor_.running()) return;
  Tables& t = tables_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLogoutWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    bool pending = false;
    for (const int b : boards) {
      pending = pending || t.boards[b].link_state == kLinkLogoutRequested || rings_.count(b) != 0;
    }
    if (!pending) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The supervisor is stopped before the sender it queues commands for, and the transport is taken
// away only after the sender's stop. wait_ms bounds the wait for each thread; -1 sets no bound.
void BoxLink::stop(int wait_ms) {
  Tables& t = tables_;
  if (running_) {
    // Online boxes are logged out: the supervisor queues the logout and the
    // sender sends it, before the sockets go.
    std::array<int, kMaxBoards> online{};
    std::size_t n = 0;
    const int boards = t.board_count;
    for (int b = 0; b < boards; ++b) {
      int expected = kLinkOnline;
      // The exchange changes only a board that is online at this moment, so a state set by another
      // thread meanwhile is not overwritten and boards without a login get no logout.
      if (t.boards[b].link_state.compare_exchange_strong(expected, kLinkLogoutRequested)) {
        online[n++] = b;
      }
    }
    wait_for_logouts(std::span(online).first(n));
  }
  running_ = false;
  watcher_.stop(wait_ms);
  // Receivers are woken and joined; the sockets close only once no thread
  // receives or sends on them.
  for (auto& receiver : board_receivers_)
    receiver.stop(wait_ms);
  shared_receiver_.stop(wait_ms);
  supervisor_.stop(wait_ms);
  sender_.stop(wait_ms);
  sender_.set_transport(nullptr);
  largedata_receiver_.stop(wait_ms);
  for (auto& socket : board_sockets_)
    socket.close();
  shared_socket_.close();
  largedata_socket_.close();
  // A watcher that was starting the link as it was stopped set the flag again.
  running_ = false;
}

// ---------------------------------------------------------------- sockets

std::error_code BoxLink::send(int board, std::span<const std::byte> data,
                              const platform::Endpoint& to) {
  if (board < 0 || board >= kMaxBoards) return std::make_error_code(std::errc::invalid_argument);
  if (mode_ == 2) {
    std::lock_guard guard(shared_lock_);
    return shared_socket_.send_to(data, to);
  }
  std::lock_guard guard(board_locks_[board]);
  return board_sockets_[board].send_to(data, to);
}

void BoxLink::set_peer(int board, std::uint32_t address, int port) {
  peers_[board] = peer_key(address, port);
}

void BoxLink::clear_peer(int board) {
  peers_[board] = 0;
}

// Finds the board whose peer matches in both address and port, or -1. A cleared peer never
// matches, since a key always has kPeerSet. If two boards had the same peer, the lower index would
// win.
int BoxLink::board_from(platform::Endpoint from) const {
  const int boards = tables_.board_count;
  const std::uint64_t key = peer_key(from.address, from.port);
  for (int b = 0; b < boards; ++b) {
    if (peers_[b].load(std::memory_order_relaxed) == key) return b;
  }
  return -1;
}

void BoxLink::board_receive(int board, const std::atomic<bool>& running) {
  std::array<std::uint8_t, kControlBuffer> buffer;
  platform::UdpSocket& socket = board_sockets_[board];
  while (running) {
    const auto r = socket.receive(std::as_writable_bytes(std::span(buffer)), -1);
    // A wake carries no data; going round the loop checks the running flag, which is how a stop
    // ends the thread.
    if (r.status == platform::UdpSocket::RecvStatus::kWoken) continue;
    if (r.status != platform::UdpSocket::RecvStatus::kData) {
      tables_.boards[board].receive_error = 0;
      pause_after_error(running);
      continue;
    }
    // Only the box's own address speaks for the box.
    const std::uint64_t peer = peers_[board].load(std::memory_order_relaxed);
    // The shift drops the port and the cast drops the kPeerSet bit, so only the address is
    // compared and a box may answer from another port.
    if (peer == 0 || static_cast<std::uint32_t>(peer >> 16) != r.from.address) continue;
    messages_.on_datagram(std::span(buffer).first(r.size), board);
  }
}

// The sender's address and port tell which board a datagram belongs to, as the socket does not. A
// datagram of exactly kNoteSize is a call note; others are cut into whole records and a shorter
// rest is ignored. The board is looked up once per datagram, so a connection request accepted here
// counts for the sender's next datagram, not for later records in this one.
void BoxLink::shared_receive(const std::atomic<bool>& running) {
  std::array<std::uint8_t, kControlBuffer> buffer;
  while (running) {
    const auto r = shared_socket_.receive(std::as_writable_bytes(std::span(buffer)), -1);
    if (r.status == platform::UdpSocket::RecvStatus::kWoken) continue;
    if (r.status != platform::UdpSocket::RecvStatus::kData) {
      pause_after_error(running);
      continue;
    }
    const std::span<const std::uint8_t> datagram = std::span(buffer).first(r.size);
    const int board = board_from(r.from);
    if (datagram.size() == BoxMessages::kNoteSize) {
      if (board >= 0) messages_.on_call_note(datagram, board);
      continue;
    }
    for (std::size_t at = 0; at + dev_record::kSize <= datagram.size(); at += dev_record::kSize) {
      const auto bytes = datagram.subspan(at).first<dev_record::kSize>();
      const dev_record record(bytes);
      // A connection request is taken from an unknown sender too, because in mode 2 it is what
      // gives a board its peer. Other records need a known board.
      if (record.magic() == dev_record::kControlMagic && record.command() == kBoxConnectRequest) {
        on_connection_request(record, r.from);
      } else if (board >= 0) {
        messages_.demux_dev_datagram(bytes, board);
      }
    }
  }
}

void BoxLink::largedata_receive(const std::atomic<bool>& running) {
  std::array<std::uint8_t, kLargeDataBuffer> buffer;
  while (running) {
    const auto r = largedata_socket_.receive(std::as_writable_bytes(std::span(buffer)), -1);
    if (r.status == platform::UdpSocket::RecvStatus::kWoken) continue;
    if (r.status != platform::UdpSocket::RecvStatus::kData) {
      pause_after_error(running);
      continue;
    }
    // Received SMS records come from a box's own address and port; anything
    // else is dropped.
    const int board = board_from(r.from);
    if (board >= 0) {
      consumer_.on_large_data(std::span(buffer).first(r.size), board);
    }
  }
}

// ---------------------------------------------------------------- supervisor

void BoxLink::supervise() {
  const platform::Tick now = tick();
  Tables& t = tables_;
  const int boards = t.board_count;
  for (int b = 0; b < boards; ++b)
    supervise_board(b, now);
  const int channels = t.channel_count;
  for (int c = 0; c < channels; ++c) {
    channels_.dtmf_cid_poll(c);
    consumer_.record_start_watchdog(c);
  }
}

// Builds the mask that the heartbeat carries, with bit 0 for the board's first channel. With first
// channel 8 and channels 8 and 10 playing, the result is 1 + 4 = 5.
std::uint32_t BoxLink::playing_channels(int board) const {
  const Tables& t = tables_;
  std::uint32_t playing = 0;
  const int first = t.boards[board].first_channel;
  const int count = std::min(t.boards[board].channel_count.load(), kMaxBoardChannels);
  for (int i = 0; i < count && first + i < t.channel_count; ++i) {
    // A speech channel that speaks counts as playing.
    if (consumer_.playing(first + i) || t.channels[first + i].tts_state == 2) {
      playing |= 1u << i;
    }
  }
  return playing;
}

void BoxLink::send_login(int board) {
  const TavoConfig& config = config_;
  const BoxConfig& box = config.boxes[static_cast<std::size_t>(board)];
  // The box is given the same heart timeout that supervise_board() applies to it.
  commands_.login(board, state_.app_mode, config.heart_timeout_ms, box.user, box.password);
}

// Takes at most one step of the board's state machine per pass. state_tick is the time base of the
// waits, and while online it marks the last heartbeat instead. A failed login goes through
// kLinkRetryWait, which restarts that time, so in mode 1 the next login follows more than
// kReconnectMs later.
void BoxLink::supervise_board(int board, platform::Tick now) {
  board_entry& b = tables_.boards[board];
  const std::uint32_t elapsed = platform::ticks_since(b.state_tick, now);
  switch (b.link_state) {
    case kLinkIdle:
      if (b.enabled && elapsed > kReconnectMs) {
        b.state_tick = now;
        b.link_state = kLinkConnect;
      }
      break;
    case kLinkConnect: {
      // The address is resolved anew for each login, so a name that has moved to another address
      // is followed. In mode 2 on_connection_request() has put the sender's address here.
      const std::string configured = b.configured_address.get();
      const std::optional<std::uint32_t> address = platform::resolve_ipv4(configured);
      if (!address) {
        events_.post_event(TQEV_NETDEV_LOGINFAIL, board, TQ_LOGINFAIL_RESOLVE, 0);
        b.state_tick = now;
        b.link_state = kLinkRetryWait;
        break;
      }
      b.current_address.set(dotted(*address));
      // Set before the login goes out, or the receiver would drop the reply as coming from a
      // stranger.
      set_peer(board, *address, b.box_port);
      // The state moves first: a box on this machine answers at once.
      b.state_tick = now;
      b.last_status_request = now;
      b.link_state = kLinkLoginSent;
      send_login(board);
      break;
    }
    case kLinkLoginSent:
    case kLinkLogoutSent:
      if (elapsed >= kLoginWaitMs) {
        // An unanswered logout takes the same way out, but only a login reports the timeout.
        if (b.link_state == kLinkLoginSent) {
          events_.post_event(TQEV_NETDEV_LOGINFAIL, board, TQ_LOGINFAIL_TIMEOUT,
                             static_cast<int>(kReconnectMs));
        }
        b.link_state = kLinkRetryWait;
      }
      break;
    case kLinkOnline: {
      if (elapsed >= static_cast<std::uint32_t>(kHeartbeatPeriodMs)) {
        commands_.heartbeat(board, playing_channels(board));
        b.state_tick = now;
      }
      if (platform::ticks_since(b.last_status_request, now) > kStatusRequestMs) {
        commands_.status_request(board);
        b.last_status_request = now;
      }
      const int timeout = config_.heart_timeout_ms;
      if (platform::ticks_since(b.last_heard, now) >= static_cast<std::uint32_t>(timeout)) {
        logger_.log(kLogAlert, "board%d disconnected - heart timeout (%d)\n", board + 1, timeout);
        board_offline(board);
        // The board is already reported offline, yet a logout is still sent on the next pass
        // before a new login is tried.
        b.link_state = kLinkLogoutRequested;
      }
      break;
    }
    case kLinkRetryWait:
      b.state_tick = now;
      // In mode 2 the address is forgotten, and the board stays unconnected until its box sends a
      // new connection request.
      if (mode_ == 2) {
        b.current_address.set({});
        b.box_port = 0;
        clear_peer(board);
        b.link_state = kLinkWaitRequest;
      } else {
        b.link_state = kLinkIdle;
      }
      break;
    case kLinkLogoutRequested:
      b.link_state = kLinkLogoutSent;
      b.state_tick = now;
      commands_.logout(board);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- link commands

void BoxLink::on_login_reply(int board, const dev_record& r) {
  Tables& t = tables_;
  board_entry& b = t.boards[board];
  // A reply that comes late or twice finds another state and is ignored, so it cannot bring a
  // board online again.
  if (b.link_state != kLinkLoginSent) return;
  const std::int32_t result = r.param();
  if (result != kLoginAccepted) {
    // These two results carry the address and port of a holder. The port has its high byte first:
    // 0x1F and 0x40 give 8000.
    if (result == TQ_LOGINFAIL_CONNFULL || result == 8) {
      b.holder_address.set(r.text(16, 29));
      b.holder_port = r.byte(45) << 8 | r.byte(46);
    }
    b.link_state = kLinkRetryWait;
    events_.post_event(TQEV_NETDEV_LOGINFAIL, board, result, 0);
    return;
  }

  const platform::Tick now = tick();
  b.state_tick = now;
  b.last_heard = now;
  // -1 stands for no sequence number seen yet, so numbers from before the login are not carried
  // over.
  b.last_sequence = -1;
  // A count of 0 in the reply keeps the earlier count.
  if (r.channel() != 0) b.status_channel_count = r.channel();
  on_board_info(board, r);
  const int nibbles = std::min<int>(b.status_channel_count, kMaxBoardChannels);
  // Holds one raw value from 0 to 15 per channel, not a digit character, so zero bytes are part of
  // the text. Two channels share a byte, high half first: 0x61 in byte 39 gives channel 0 status
  // 6, which sets the SIM flag of a mobile channel, and channel 1 status 1.
  std::string status(static_cast<std::size_t>(nibbles), '\0');
  for (int i = 0; i < nibbles; ++i) {
    const std::uint8_t packed = r.byte(39 + static_cast<std::size_t>(i) / 2);
    status[static_cast<std::size_t>(i)] =
        static_cast<char>(i % 2 == 0 ? packed >> 4 : packed & 0x0f);
  }
  b.status_nibbles.set(status);
  const int first = b.first_channel;
  const int in_box = std::min<int>(nibbles, b.channel_count);
  for (int i = 0; i < in_box && first + i < t.channel_count; ++i) {
    channel_entry& ch = t.channels[first + i];
    if (ch.type == TQ_CHTYPE_MOBILE)
      ch.sim_flag = status[static_cast<std::size_t>(i)] == kSimNibble;
  }
  b.last_status_request = now;
  // The board goes online only after its tables are filled, and the event follows, so an
  // application that reacts to it finds the new data.
  b.link_state = kLinkOnline;
  events_.post_event(TQEV_NETDEV_CONNECTED, board, 0, 0);

  BoxCommands& commands = commands_;
  commands.status_request(board);
  const int channels = b.channel_count;
  for (int i = 0; i < channels && first + i < t.channel_count; ++i) {
    // Voice streams still wanted from before the login are asked for again.
    consumer_.resume_stream_if_wanted(first + i);
  }
  // The box is told the port actually bound, which may lie above the configured one.
  commands.largedata_address(board, largedata_address_, largedata_port_);
}

// The login reply has these fields at the same offsets, so on_login_reply() passes its record
// through here.
void BoxLink::on_board_info(int board, const dev_record& r) {
  board_entry& b = tables_.boards[board];
  b.serial.set(r.text(16, 20));
  b.version[0] = r.byte(36);
  b.version[1] = r.byte(37);
}

void BoxLink::on_logout_finished(int board) {
  board_entry& b = tables_.boards[board];
  // Restarts the wait, so that in mode 1 an enabled board logs in again only after kReconnectMs.
  b.state_tick = tick();
  if (mode_ == 2) {
    b.current_address.set({});
    b.box_port = 0;
    clear_peer(board);
    b.link_state = kLinkWaitRequest;
  } else {
    b.link_state = kLinkIdle;
  }
  events_.post_event(TQEV_NETDEV_LOGOUT_FINISHED, board, 0, 0);
}

void BoxLink::on_link_dropped(int board) {
  logger_.log(kLogAlert, "board%d disconnected - recv disconn from device\n", board + 1);
  board_offline(board);
  tables_.boards[board].link_state = kLinkLogoutRequested;
}

// Leaves link_state to the caller; both callers set kLinkLogoutRequested afterwards.
void BoxLink::board_offline(int board) {
  Tables& t = tables_;
  board_entry& b = t.boards[board];
  b.receive_error = 0;
  b.last_sequence = -1;
  events_.post_event(TQEV_NETDEV_DISCCONN, board, 0, 0);
  const int first = b.first_channel;
  const int in_box = b.channel_count;
  for (int i = 0; i < in_box && first + i < t.channel_count; ++i)
    channels_.channel_offline(first + i);
}

// ---------------------------------------------------------------- connection requests

bool BoxLink::connreq_allowed(platform::Endpoint from, platform::Tick now) {
  const std::uint64_t key = peer_key(from.address, from.port);
  for (auto& s : recent_senders_) {
    if (s.key != key) continue;
    if (platform::ticks_since(s.at, now) < kConnReqEventGapMs) return false;
    s.at = now;
    return true;
  }
  // A new sender takes a free slot, else the one heard from longest ago.
  RecentSender* slot = &recent_senders_[0];
  for (auto& s : recent_senders_) {
    if (s.key == 0) {
      slot = &s;
      break;
    }
    if (platform::ticks_since(s.at, now) > platform::ticks_since(slot->at, now)) slot = &s;
  }
  slot->key = key;
  slot->at = now;
  return true;
}

// Gives the request to the first board whose configured serial matches. A match in any state but
// kLinkWaitRequest is dropped silently, which covers a box that repeats its request while the
// login is under way.
void BoxLink::on_connection_request(const dev_record& r, platform::Endpoint from) {
  Tables& t = tables_;
  const std::string_view serial = r.text(16, 31);
  const TavoConfig& config = config_;
  const int boards = t.board_count;
  for (int b = 0; b < boards; ++b) {
    const std::string& wanted = config.boxes[static_cast<std::size_t>(b)].serial;
    // A box without a configured serial cannot be told apart: it never matches.
    if (wanted.empty() || wanted != serial) continue;
    board_entry& entry = t.boards[b];
    if (entry.link_state != kLinkWaitRequest) return;
    const std::string address = from.address_text();
    entry.configured_address.set(address);
    entry.current_address.set(address);
    entry.box_port = from.port;
    set_peer(b, from.address, from.port);
    // Set last, because the supervisor may act on kLinkConnect at once and needs the address and
    // port in place.
    entry.link_state = kLinkConnect;
    return;
  }

  // An unknown box: one request (and one event) per sender per 8 s, so that
  // a flood cannot fill the event queue.
  if (!connreq_allowed(from, tick())) return;
  tq_connreq_info info{};
  copy_text(info.serial, cut_bytes(serial, 31));
  copy_text(info.address, from.address_text());
  info.port = from.port;
  // A full buffer loses the details but not the event, so take_connreq() can come back empty after
  // an event.
  if (!connreqs_.push(info)) logger_.log(kLogAlert, "conn req info buf is full!\n");
  events_.post_event(TQEV_NETDEV_CONNREQFAIL, 0, -1, 0);
}

int BoxLink::take_connreq(tq_connreq_info* out) {
  // Checked before the pop, so a null pointer does not cost a stored request.
  if (out == nullptr) return -1;
  return connreqs_.pop(*out) ? 0 : -1;
}

}  // namespace kelvane::tavolink
