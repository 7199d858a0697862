/*
 * Serves a single UDP client with the host's tables and with the voice of the channels it listens
 * to. The host's setters fill the tables under table_lock_; a receive thread handles requests, and
 * a periodic sender handles keep-alives, rows and the time-out. Both work on the client's state
 * under client_lock_, while voice arrives on the callers' threads and holds that lock just long
 * enough to copy the endpoint. Where locks nest, the order is client_lock_, table_lock_,
 * send_lock_; taking them the other way round could deadlock.
 */
#include "webmon/webmon_service.h"

#include <algorithm>
#include <cstring>

#include "base/lib_logger.h"
#include "base/tavo_config.h"
#include "base/text_cut.h"
#include "commands/box_commands.h"

namespace kelvane::tavolink {
namespace {

constexpr std::size_t kDataOffset = 16;
constexpr std::size_t kDataBytes = 150;
constexpr std::size_t kCellChars = 31;
constexpr std::size_t kNameChars = 58;
constexpr std::size_t kRightsIn11 = 80;
constexpr std::size_t kLogChars = 31;

enum Request : std::uint8_t {
  kConnect = 1,
  kDisconnect = 2,
  kKeepAlive = 3,
  kListenOn = 4,
  kListenOff = 5,
  kUserLog = 6,
};
enum Reply : std::uint8_t {
  kConnectAnswer = 1,
  kDisconnectAnswer = 2,
  kKeepAliveMsg = 3,
  kTimedOut = 4,
  kCaptions = 7,
  kRow = 8,
  kWidths = 9,
  kUserCount = 10,
  kUser = 11,
  kUserRights = 12,
};

// Low byte first: the bytes 66 66 18 18 (hex) read as 0x18186666, the request magic. There is no
// bounds check, so the caller makes sure that four bytes follow at.
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A zero-terminated text within its field.
std::string_view field_text(std::span<const std::uint8_t> b, std::size_t at, std::size_t size) {
  // A text that fills its field needs no zero at the end, since strnlen stops at size. The view
  // points into the caller's buffer and must not outlive it.
  const auto* p = reinterpret_cast<const char*>(b.data() + at);
  return {p, strnlen(p, size)};
}

// Common head of the replies: magic at 0, type at 4, index at 5 and two signed values at 8 and 12.
// Everything else is zero, so texts copied in later are already terminated and unused bytes carry
// no old data.
std::array<std::uint8_t, WebMonitor::kMessageSize> message(std::uint8_t type, std::uint8_t index,
                                                           std::int32_t v1, std::int32_t v2) {
  std::array<std::uint8_t, WebMonitor::kMessageSize> m{};
  put32(m, 0, WebMonitor::kReplyMagic);
  m[4] = type;
  m[5] = index;
  put32(m, 8, static_cast<std::uint32_t>(v1));
  put32(m, 12, static_cast<std::uint32_t>(v2));
  return m;
}

// Per text a length byte and the text, while they fit in the data bytes.
template <typename Texts>
void put_texts(std::span<std::uint8_t> m, const Texts& texts, int count) {
  std::size_t at = kDataOffset;
  for (int i = 0; i < count; ++i) {
    const std::string& t = texts[static_cast<std::size_t>(i)];
    // The first text that does not fit ends the list, even if a later one is short enough. Four
    // texts of 31 bytes take 128 of the 150 data bytes; a fifth would need 160, so it and all
    // after it stay out.
    if (at + 1 + t.size() > kDataOffset + kDataBytes) break;
    m[at++] = static_cast<std::uint8_t>(t.size());
    std::memcpy(m.data() + at, t.data(), t.size());
    at += t.size();
  }
}

}  // namespace

WebMonitor::WebMonitor(const TavoConfig& config, const Tables& tables, BoxCommands& commands,
                       RecordingEngine& recording, lib_logger& logger)
    : config_(config),
      tables_(tables),
      commands_(commands),
      recording_(recording),
      logger_(logger) {
  reset();
}

WebMonitor::~WebMonitor() {
  // The thread functions use this object, so they are stopped before its members are destroyed.
  stop(-1);
}

void WebMonitor::reset() {
  {
    std::lock_guard guard(table_lock_);
    column_count_ = 0;
    captions_ = {};
    widths_.fill(50);
    alignments_.fill(0);
    for (auto& row : cells_)
      row = {};
    user_count_ = 0;
    users_ = {};
  }
  // These flags are atomics outside table_lock_, because relay_voice() and web_monitor_listens()
  // read them without a lock.
  for (auto& l : listen_)
    l = 0;
  user_log_.clear();
}

int WebMonitor::start() {
  if (running_) return 0;
  const TavoConfig& config = config_;
  allowed_ = platform::parse_ipv4(config.webmon_client_ip).value_or(0x7f000001);
  const auto address = platform::usable_address(config.webmon_ip);
  if (!address) {
    logger_.write(kLogWarn,
                  "tq_start_webmon, cannt create socket and create a thread to continue.");
    // The address may become usable later, so a thread keeps trying and start() still reports 0;
    // running() stays false until the socket is open. A repeated start() does not launch a second
    // waiter.
    if (!waiter_.running()) {
      waiter_stop_.reset();
      waiter_.start(
          "tq-webmon-wait", [this](const std::atomic<bool>& running) { wait_for_address(running); },
          [this] { waiter_stop_.set(); });
    }
    return 0;
  }
  return bind_and_run(*address);
}

void WebMonitor::wait_for_address(const std::atomic<bool>& running) {
  while (running) {
    // Tries again every 4500 ms; setting the event ends the wait early, so a stop need not sit out
    // the interval.
    if (waiter_stop_.wait(kWaitCheckMs)) return;
    if (const auto address = platform::usable_address(config_.webmon_ip)) {
      bind_and_run(*address);
      return;
    }
  }
}

int WebMonitor::bind_and_run(std::uint32_t address) {
  const int port = config_.webmon_port;
  // A true result from open() means failure. Nothing has been started at this point, so -2 leaves
  // the service as it was.
  if (port < 0 || port > 0xffff || socket_.open({address, static_cast<std::uint16_t>(port)})) {
    return -2;
  }
  running_ = true;
  receiver_.start(
      "tq-webmon-recv", [this](const std::atomic<bool>& running) { receive_loop(running); },
      [this] { socket_.wake(); });
  sender_.start_periodic("tq-webmon-send", kSenderPeriodMs, [this] { send_pass(); });
  return 0;
}

void WebMonitor::stop(int wait_ms) {
  // The waiter goes first: it can still call bind_and_run(), which would set running_ and start
  // the two other threads after they had been stopped.
  waiter_.stop(wait_ms);
  // Relaying ends first; a relay already past the check finishes its send
  // before the socket closes, or finds it closed.
  running_ = false;
  receiver_.stop(wait_ms);
  sender_.stop(wait_ms);
  socket_.close();
  std::lock_guard guard(client_lock_);
  connected_ = false;
}

bool WebMonitor::connected() const {
  std::lock_guard guard(client_lock_);
  return connected_;
}

bool WebMonitor::web_monitor_listens(int channel) const {
  return channel >= 0 && channel < kMaxChannels && listen_[static_cast<std::size_t>(channel)] != 0;
}

// ---------------------------------------------------------------- host's tables

int WebMonitor::set_column_count(int count) {
  if (count < 0) return -1;
  std::lock_guard guard(table_lock_);
  column_count_ = std::min(count, kColumns);
  return 0;
}

int WebMonitor::set_column_info(int row, int column, const char* text) {
  if (column < 0 || column >= kColumns) return -1;
  if (text == nullptr) return -2;
  if (row < -1 || row >= kMaxChannels) return -3;
  std::lock_guard guard(table_lock_);
  // Two cuts, because 31 characters can take more than 31 bytes when some of them are multi-byte.
  std::string kept = cut_chars(text, kCellChars);
  // The wire's fields hold 31 bytes.
  kept = std::string(cut_bytes(kept, kCellChars));
  if (row == -1) {
    captions_[static_cast<std::size_t>(column)] = std::move(kept);
  } else {
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(kept);
  }
  return 0;
}

int WebMonitor::set_column_width(int column, int width, int alignment) {
  std::lock_guard guard(table_lock_);
  // The column must lie below the current count, so set_column_count() has to come first.
  // set_column_info() has no such condition and takes any of the 15 columns.
  if (column < 0 || column >= column_count_ || column >= kColumns || width < 0) return -1;
  widths_[static_cast<std::size_t>(column)] = width;
  alignments_[static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(alignment);
  return 0;
}

int WebMonitor::set_user_count(int count) {
  if (count < 0) return -1;
  std::lock_guard guard(table_lock_);
  user_count_ = std::min(count, kUsers);
  return 0;
}

int WebMonitor::set_user_name(int user, const char* name, int kind, int value_b, int value_a) {
  if (user < 0 || user >= kUsers) return -1;
  if (name == nullptr) return -2;
  const std::string_view text(name);
  // A name of more than 58 characters is refused, not shortened. One that passes may still be
  // longer in bytes and is then cut to 59, which leaves a zero in front of the value at byte 76 of
  // the user message.
  if (cut_chars(text, kNameChars).size() != text.size()) return -3;
  std::lock_guard guard(table_lock_);
  User& u = users_[static_cast<std::size_t>(user)];
  u.name = std::string(cut_bytes(text, kNameChars + 1));
  u.kind = kind;
  u.value_a = value_a;
  u.value_b = value_b;
  // Kind 1 drops rights stored earlier, so rights meant for such a user have to be set after the
  // name.
  if (kind == 1) u.rights_length = 0;
  return 0;
}

int WebMonitor::set_user_rights(int user, const char* rights, int length) {
  if (user < 0 || user >= kUsers) return -1;
  if (rights == nullptr) return -2;
  const int n = std::clamp(length, 0, static_cast<int>(kRights));
  std::lock_guard guard(table_lock_);
  User& u = users_[static_cast<std::size_t>(user)];
  // Cleared first, so a shorter set of rights leaves no bytes of the previous one behind it. A
  // negative length stores none, and one above 140 is cut to 140.
  u.rights = {};
  std::memcpy(u.rights.data(), rights, static_cast<std::size_t>(n));
  u.rights_length = n;
  return 0;
}

int WebMonitor::finish_user_info() {
  std::lock_guard guard(client_lock_);
  // Without a client there is nothing to send; the next one gets the list when it connects.
  if (connected_) send_users(client_);
  return 0;
}

int WebMonitor::take_user_log(tq_webmon_userlog* out) {
  if (out == nullptr) return -2;
  return user_log_.pop(*out) ? 0 : -1;
}

// ---------------------------------------------------------------- messages

void WebMonitor::send(const Message& m, platform::Endpoint to) {
  std::lock_guard guard(send_lock_);
  // A lost message is what UDP allows; the client asks again.
  (void)socket_.send_to(std::as_bytes(std::span(m)), to);
}

void WebMonitor::send_tables(platform::Endpoint to) {
  Message captions;
  Message widths;
  {
    // Both messages are built from one state of the tables. The lock has to be released before
    // send_users(), which takes it again: a std::mutex cannot be locked twice by the same thread.
    std::lock_guard guard(table_lock_);
    captions = message(kCaptions, 0, column_count_, 0);
    put_texts(captions, captions_, column_count_);
    widths = message(kWidths, 0, column_count_, 0);
    for (int c = 0; c < kColumns; ++c) {
      // Eight bytes per column, the width in the first four and the alignment in the fifth; 15
      // columns fill bytes 16 to 135.
      const std::size_t at = kDataOffset + static_cast<std::size_t>(c) * 8;
      put32(widths, at, static_cast<std::uint32_t>(widths_[static_cast<std::size_t>(c)]));
      widths[at + 4] = alignments_[static_cast<std::size_t>(c)];
    }
  }
  send(captions, to);
  send(widths, to);
  send_users(to);
}

void WebMonitor::send_users(platform::Endpoint to) {
  std::lock_guard guard(table_lock_);
  send(message(kUserCount, 0, user_count_, 0), to);
  for (int i = 0; i < user_count_; ++i) {
    const User& u = users_[static_cast<std::size_t>(i)];
    const auto index = static_cast<std::uint8_t>(i);
    // Up to 80 bytes of rights travel in the user message at 78 to 157. With 100 bytes and a kind
    // other than 1, that message carries -1 as its length and a second one follows with the length
    // 100 and all the bytes.
    const bool apart = u.kind != 1 && u.rights_length > static_cast<int>(kRightsIn11);
    Message m = message(kUser, index, u.kind, apart ? -1 : u.rights_length);
    std::memcpy(m.data() + 16, u.name.data(), std::min<std::size_t>(u.name.size(), 59));
    m[76] = static_cast<std::uint8_t>(u.value_a);
    m[77] = static_cast<std::uint8_t>(u.value_b);
    if (!apart) {
      std::memcpy(m.data() + 78, u.rights.data(),
                  std::min<std::size_t>(static_cast<std::size_t>(u.rights_length), kRightsIn11));
    }
    send(m, to);
    if (apart) {
      Message r = message(kUserRights, index, u.kind, u.rights_length);
      std::memcpy(r.data() + 16, u.rights.data(), static_cast<std::size_t>(u.rights_length));
      send(r, to);
    }
  }
}

void WebMonitor::send_rows(platform::Endpoint to) {
  const int channels = tables_.channel_count;
  for (int c = 0; c < channels && c < kMaxChannels; ++c) {
    Message m = message(kRow, static_cast<std::uint8_t>(c & 0xFF), 0, 0);
    {
      // Locked per row and not for the whole loop, so the host's setters can get in between two
      // sends.
      std::lock_guard guard(table_lock_);
      put_texts(m, cells_[static_cast<std::size_t>(c)], column_count_);
    }
    send(m, to);
  }
}

// ---------------------------------------------------------------- threads

void WebMonitor::receive_loop(const std::atomic<bool>& running) {
  std::array<std::uint8_t, kRequestSize> buffer{};
  while (running) {
    // The wait has no time limit of its own; socket_.wake(), given to the worker at its start,
    // breaks it so that running is tested again.
    const auto r = socket_.receive(std::as_writable_bytes(std::span(buffer)), -1);
    if (r.status != platform::UdpSocket::RecvStatus::kData) continue;
    // Datagrams longer than a request are cut to it, shorter ones dropped.
    if (r.size < kRequestSize) continue;
    on_request(buffer, r.from);
  }
}

void WebMonitor::on_request(std::span<const std::uint8_t> b, platform::Endpoint from) {
  if (b.size() < kRequestSize || get32(b, 0) != kRequestMagic) return;
  // Only the allowed address may be a client; anyone else gets nothing.
  if (from.address != allowed_) return;
  const std::uint8_t type = b[4];
  const platform::Tick t = now();
  std::lock_guard guard(client_lock_);
  // The sender is compared with the port it sent from, not with client_.port. A client that sends
  // from 5000 and asks for answers on 6000 has source_port_ 5000 and client_.port 6000.
  const bool from_client =
      connected_ && from.address == client_.address && from.port == source_port_;
  switch (type) {
    case kConnect: {
      std::uint16_t reply_port = from.port;
      const std::uint32_t port = get32(b, 8);
      // The requested reply port counts only if the text in the request equals the sender's own
      // address and the port is 1 to 65535. Otherwise answers go back to the port the request came
      // from.
      if (field_text(b, 16, 32) == from.address_text() && port > 0 && port <= 0xffff) {
        reply_port = static_cast<std::uint16_t>(port);
      }
      const platform::Endpoint to{from.address, reply_port};
      // The client already connected keeps its place. Even a repeated connect from that client
      // gets -1, until it disconnects or times out.
      if (connected_) {
        send(message(kConnectAnswer, 0, -1, 0), to);
        return;
      }
      client_ = to;
      source_port_ = from.port;
      // All intervals start now, so values left by an earlier client cannot cause an immediate
      // time-out. With resent_ false, send_pass() repeats the tables once.
      last_heard_ = last_sent_ = last_rows_ = connected_at_ = t;
      resent_ = false;
      connected_ = true;
      send(message(kConnectAnswer, 0, 1, tables_.channel_count), to);
      send_tables(to);
      return;
    }
    case kDisconnect:
      if (!from_client) {
        send(message(kDisconnectAnswer, 0, -1, 0), from);
        return;
      }
      send(message(kDisconnectAnswer, 0, 1, 0), client_);
      connected_ = false;
      client_ = {};
      source_port_ = 0;
      return;
    default:
      break;
  }
  if (!from_client) return;
  const int channel = b[5];
  switch (type) {
    case kKeepAlive:
      // Only this request puts off the time-out; listening or sending log entries does not keep a
      // client connected.
      last_heard_ = t;
      break;
    case kListenOn:
      if (channel < tables_.channel_count) {
        listen_[static_cast<std::size_t>(channel)] = 1;
        commands_.stream_on(channel);
      }
      break;
    case kListenOff:
      if (channel < tables_.channel_count) {
        // The flag is cleared before the call, so web_monitor_listens() no longer reports this
        // channel as in use when the stream is checked.
        listen_[static_cast<std::size_t>(channel)] = 0;
        recording_.stream_off_if_unused(channel);
      }
      break;
    case kUserLog: {
      tq_webmon_userlog entry{};
      copy_text(entry.text, cut_bytes(field_text(b, 16, 32), kLogChars));
      entry.flag = get32(b, 8) != 0 ? 1 : 0;
      entry.number = channel;
      // A full ring drops the entry.
      (void)user_log_.push(entry);
      break;
    }
    default:
      break;
  }
}

void WebMonitor::send_pass() {
  std::lock_guard guard(client_lock_);
  if (!connected_) return;
  const platform::Tick t = now();
  // A counter that went back below a stored time restarts that interval.
  for (platform::Tick* stored : {&last_heard_, &last_sent_, &last_rows_, &connected_at_}) {
    if (t < *stored) *stored = t;
  }
  if (t - last_heard_ >= kTimeoutMs) {
    send(message(kTimedOut, 0, 1, 0), client_);
    connected_ = false;
    return;
  }
  // Checked on 30 ms passes, so an interval of more than 500 ms falls due at about 510 ms.
  if (t - last_sent_ > kKeepAliveMs) {
    send(message(kKeepAliveMsg, 0, 1, 0), client_);
    last_sent_ = t;
  }
  if (t - last_rows_ > kRowsMs) {
    send_rows(client_);
    last_rows_ = t;
  }
  // UDP may have lost the tables sent at the connect, so they go out a second time after 5 s, once
  // per connection.
  if (!resent_ && t - connected_at_ >= kResendMs) {
    send_tables(client_);
    resent_ = true;
  }
}

void WebMonitor::relay_voice(int channel, std::span<const std::uint8_t> alaw) {
  // This test comes before any lock, so voice of channels that nobody listens to costs almost
  // nothing on the receive threads.
  if (channel < 0 || channel >= kMaxChannels || listen_[static_cast<std::size_t>(channel)] == 0) {
    return;
  }
  platform::Endpoint to;
  {
    std::lock_guard guard(client_lock_);
    if (!connected_ || !running_) return;
    // The endpoint is copied so that the send below runs without client_lock_ and does not hold up
    // requests or the sender pass.
    to = client_;
  }
  Message m{};
  put32(m, 0, kRelayMagic);
  put32(m, 4, static_cast<std::uint32_t>(channel));
  // Voice takes bytes 8 to 167. A record of 100 bytes ends at 107 and the rest stays 0x55;
  // anything beyond 160 bytes is cut.
  std::fill(m.begin() + 8, m.end(), std::uint8_t{0x55});
  std::copy_n(alaw.begin(), std::min<std::size_t>(alaw.size(), 160), m.begin() + 8);
  send(m, to);
}

}  // namespace kelvane::tavolink
