/*
 * Acts as the box end of a UDP telephony protocol towards a PC: it checks logins, answers
 * commands, streams voice, runs scripted line events, and can lose, repeat or reorder its own
 * records on request. Datagrams enter through on_datagram, which logs them before acting on them;
 * service does the timed work and voice_round the audio, so both need calling regularly. Control
 * records pass through emit, which numbers them, and then send_raw; voice, notes and raw datagrams
 * go straight to send_raw. mutex_ guards session, channels and log, and helpers such as emit,
 * play_round and the _locked functions expect it held.
 */
#include "boxsim/box.h"

#include <algorithm>

namespace kelvane::boxsim {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kMobile = 5;
// Line states a mobile channel reports.
constexpr int kMobileUnavailable = 11;
constexpr int kMobileIdle = 12;
constexpr int kMobileOffered = 13;
constexpr int kMobileConnected = 14;

}  // namespace

// The clamp keeps a voice datagram between one record and kMaxRecordsPerDatagram, the size of the
// buffer voice_round fills. stray is borrowed and may be null; when set, it must stay valid for as
// long as the box sends.
Box::Box(BoxConfig config, platform::UdpSocket control, platform::UdpSocket large_data,
         platform::UdpSocket* stray, int voice_records_per_datagram)
    : config_(std::move(config)),
      control_(std::move(control)),
      large_(std::move(large_data)),
      stray_(stray),
      records_per_datagram_(std::clamp(voice_records_per_datagram, 1,
                                       static_cast<int>(wire::kMaxRecordsPerDatagram))) {
  // The first numbered record carries first_sequence itself, since emit uses the value before
  // adding one.
  next_sequence_ = config_.first_sequence;
  channels_.resize(config_.channel_types.size());
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    channels_[i].type = config_.channel_types[i];
    // Channels start at rest, with the same values apply_effect gives for kOnHook.
    channels_[i].line_state = channels_[i].type == kMobile ? kMobileIdle : 2;
  }
}

platform::Endpoint Box::control_endpoint() const {
  return control_.local_endpoint();
}
platform::Endpoint Box::large_data_endpoint() const {
  return large_.local_endpoint();
}

// ---------------------------------------------------------------- settings

void Box::set_login_answer(LoginAnswer answer) {
  std::lock_guard lock(mutex_);
  login_answer_ = std::move(answer);
}

void Box::drop_next(int n) {
  std::lock_guard lock(mutex_);
  // Calls add up: drop_next(2) followed by drop_next(3) loses the next five records that reach
  // emit. A negative count adds nothing.
  drop_ += std::max(n, 0);
}

void Box::duplicate_next(int n) {
  std::lock_guard lock(mutex_);
  // Each count sends one record twice. A record that is dropped or held back uses up none of it.
  duplicate_ += std::max(n, 0);
}

void Box::reorder_next() {
  std::lock_guard lock(mutex_);
  // A flag, not a count: two calls before the next record still hold back just one.
  reorder_ = true;
}

void Box::lose() {
  std::lock_guard lock(mutex_);
  // From here on_datagram ignores what arrives, send_raw discards what leaves, and the session
  // does not time out. Scripts go on, and emit still uses up sequence numbers, so records lost
  // this way show as a gap after come_back.
  lost_ = true;
}

void Box::come_back() {
  std::lock_guard lock(mutex_);
  lost_ = false;
  // The PC has not heard from the box meanwhile; neither side should count
  // that silence against the session.
  last_heard_ = Clock::now();
}

void Box::send_from_wrong_address(bool on) {
  std::lock_guard lock(mutex_);
  wrong_address_ = on;
}

void Box::set_voice(int channel, VoiceSource source) {
  std::lock_guard lock(mutex_);
  // Channel -1 sets every channel; any other number out of range matches none and changes nothing.
  // The position goes back to 0 so that the new source starts from its beginning.
  for (int i = 0; i < channel_count(); ++i) {
    if (channel == -1 || channel == i) {
      channels_[static_cast<std::size_t>(i)].source = source;
      channels_[static_cast<std::size_t>(i)].position = 0;
    }
  }
}

void Box::set_status_value(int channel, std::int8_t value) {
  std::lock_guard lock(mutex_);
  if (valid(channel)) channels_[static_cast<std::size_t>(channel)].status_value = value;
}

// ---------------------------------------------------------------- scripts and sends

void Box::run(int channel, Script script) {
  std::lock_guard lock(mutex_);
  if (!valid(channel)) return;
  auto& ch = channels_[static_cast<std::size_t>(channel)];
  // Replaces a script still in progress. Steps already due are carried out before run returns;
  // service takes over from the first pause that ends later.
  ch.steps = script.steps();
  ch.step = 0;
  ch.due = Clock::now();
  run_steps(channel, ch.due);
}

bool Box::script_done(int channel) const {
  std::lock_guard lock(mutex_);
  // An unknown channel has nothing to run, so it counts as done, in wait_script_done too.
  if (!valid(channel)) return true;
  const auto& ch = channels_[static_cast<std::size_t>(channel)];
  return ch.step >= ch.steps.size();
}

bool Box::wait_script_done(int channel, Duration timeout) const {
  std::unique_lock lock(mutex_);
  if (!valid(channel)) return true;
  // The reference outlives the unlocked part of the wait because channels_ gets its size in the
  // constructor. Resizing it later would break this and the other waits.
  const auto& ch = channels_[static_cast<std::size_t>(channel)];
  return changed_.wait_for(lock, timeout, [&] { return ch.step >= ch.steps.size(); });
}

void Box::send_control(int channel, std::uint8_t command, std::int32_t param,
                       std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  wire::ControlRecord r;
  r.command = command;
  // The channel is not checked before sending, so a record can name a channel the box does not
  // have; the cast keeps the low byte, and -1 goes out as 255. Data longer than the record's field
  // is cut off.
  r.channel = static_cast<std::uint8_t>(channel);
  r.param = param;
  std::copy_n(data.begin(), std::min(data.size(), r.data.size()), r.data.begin());
  // The state changes even without a session. Then emit_to_peer sends nothing, but a later status
  // block shows the new state.
  if (valid(channel)) apply_effect(channels_[static_cast<std::size_t>(channel)], command, param);
  emit_to_peer(r);
}

void Box::send_datagram(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // Bypasses emit, so these bytes take no sequence number and use up no drop, duplicate or reorder
  // setting. They can overtake a record waiting in held_.
  if (logged_in_) send_raw(bytes, peer_);
}

void Box::send_note(int channel, std::string session, std::string note) {
  std::lock_guard lock(mutex_);
  if (!logged_in_) return;
  send_raw(wire::encode(wire::CallNote{channel, std::move(session), std::move(note)}), peer_);
}

void Box::send_board_info() {
  std::lock_guard lock(mutex_);
  board_info_locked();
}

void Box::send_status_report() {
  std::lock_guard lock(mutex_);
  status_report_locked();
}

void Box::send_status_block() {
  std::lock_guard lock(mutex_);
  status_block_locked();
}

void Box::drop_link() {
  std::lock_guard lock(mutex_);
  drop_link_locked();
}

// ---------------------------------------------------------------- queries

bool Box::logged_in() const {
  std::lock_guard lock(mutex_);
  return logged_in_;
}

bool Box::wait_logged_in(bool in, Duration timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return logged_in_ == in; });
}

platform::Endpoint Box::peer() const {
  std::lock_guard lock(mutex_);
  // end_session leaves peer_ as it was, so after a logout this is still the last PC that logged
  // in.
  return peer_;
}

platform::Endpoint Box::large_data_peer() const {
  std::lock_guard lock(mutex_);
  return large_data_peer_;
}

bool Box::streaming(int channel) const {
  std::lock_guard lock(mutex_);
  return valid(channel) && channels_[static_cast<std::size_t>(channel)].streaming;
}

bool Box::wait_streaming(int channel, bool on, Duration timeout) const {
  std::unique_lock lock(mutex_);
  if (!valid(channel)) return false;
  const auto& ch = channels_[static_cast<std::size_t>(channel)];
  return changed_.wait_for(lock, timeout, [&] { return ch.streaming == on; });
}

std::uint64_t Box::voice_records_sent(int channel) const {
  std::lock_guard lock(mutex_);
  return valid(channel) ? channels_[static_cast<std::size_t>(channel)].voice_sent : 0;
}

std::uint32_t Box::next_sequence() const {
  std::lock_guard lock(mutex_);
  return next_sequence_;
}

int Box::line_state(int channel) const {
  std::lock_guard lock(mutex_);
  return valid(channel) ? channels_[static_cast<std::size_t>(channel)].line_state : 0;
}

std::vector<Received> Box::received() const {
  std::lock_guard lock(mutex_);
  return {received_.begin(), received_.end()};
}

std::size_t Box::received_count() const {
  std::lock_guard lock(mutex_);
  // Counts entries since the start, including those trimmed or cleared. Taken before an action and
  // passed to wait_for as from, it limits the search to later datagrams.
  return received_base_ + received_.size();
}

std::optional<Received> Box::wait_for(const std::function<bool(const Received&)>& match,
                                      Duration timeout, std::size_t from) const {
  std::unique_lock lock(mutex_);
  std::optional<Received> found;
  changed_.wait_for(lock, timeout, [&] {
    // Indices are absolute. With received_base_ at 100 and 20 entries kept, end is 120, and a from
    // of 50 starts at 100 because the older entries are gone.
    const std::size_t end = received_base_ + received_.size();
    for (std::size_t i = std::max(from, received_base_); i < end; ++i) {
      // match runs with mutex_ held, so it must be quick and must not call the box's locking
      // methods.
      if (match(received_[i - received_base_])) {
        found = received_[i - received_base_];
        return true;
      }
    }
    // Entries already tested are skipped on the next wake. The index stays right if the front is
    // trimmed meanwhile, as received_base_ grows by the same amount.
    from = std::max(from, end);
    return false;
  });
  return found;
}

std::optional<wire::PcCommand> Box::wait_for_command(std::uint8_t command, Duration timeout,
                                                     int channel, std::size_t from) const {
  auto r = wait_for(
      [&](const Received& r) {
        return r.command && r.command->command == command &&
               (channel < 0 || r.command->channel == channel);
      },
      timeout, from);
  if (!r) return {};
  return r->command;
}

std::size_t Box::count_commands(std::uint8_t command) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(received_.begin(), received_.end(), [&](auto& r) {
    return r.command && r.command->command == command;
  }));
}

void Box::clear_received() {
  std::lock_guard lock(mutex_);
  // Moving the base on keeps indices absolute, so a from taken before the clear still works.
  received_base_ += received_.size();
  received_.clear();
}

// ---------------------------------------------------------------- receive side

void Box::on_datagram(std::span<const std::uint8_t> bytes, platform::Endpoint from,
                      bool large_data_port, TimePoint now) {
  std::lock_guard lock(mutex_);
  if (lost_) return;
  Received r;
  r.at = now;
  r.from = from;
  r.large_data_port = large_data_port;
  r.bytes.assign(bytes.begin(), bytes.end());
  // The receiving port decides how the bytes are read. Both large data decoders are tried, since a
  // datagram there may be a play packet or a message.
  if (large_data_port) {
    r.large_data = wire::decode_large_data(bytes);
    r.play = wire::decode_play(bytes);
  } else {
    r.command = wire::decode_command(bytes);
  }
  // Logged before it is handled, so ignored and refused commands show up too. A keep_received of 0
  // counts as 1, because the handlers below read back().
  received_.push_back(std::move(r));
  while (received_.size() > std::max<std::size_t>(config_.keep_received, 1)) {
    received_.pop_front();
    ++received_base_;
  }
  if (const auto& c = received_.back().command) handle_command(*c, from, now);
  if (large_data_port) on_large_data(received_.back(), now);
  // Login and stream changes give no notice of their own, so this one also wakes wait_logged_in
  // and wait_streaming.
  changed_.notify_all();
}

void Box::handle_command(const wire::PcCommand& command, platform::Endpoint from, TimePoint now) {
  // Login is handled ahead of the session test because it is what creates the session.
  if (command.command == wire::pc::kLogin) {
    handle_login(command, from, now);
    return;
  }
  // A box takes orders only from the PC that holds its session.
  if (!logged_in_ || from != peer_) return;
  // Only commands refresh this time. Packets on the large data port do not, so a PC that sends
  // nothing but audio still runs into the timeout in service.
  last_heard_ = now;
  switch (command.command) {
    case wire::pc::kStreamOn:
    case wire::pc::kStreamOff:
      if (valid(command.channel)) {
        auto& ch = channels_[command.channel];
        ch.streaming = command.command == wire::pc::kStreamOn;
        // A param1 from 1 to 65535 names the port for voice; 0 or a value outside that range means
        // the port the command came from.
        ch.stream_port = command.param1 > 0 && command.param1 <= 0xffff
                             ? static_cast<std::uint16_t>(command.param1)
                             : from.port;
      }
      break;
    case wire::pc::kHeartbeat:
      status_report_locked();
      break;
    case wire::pc::kStatusRequest:
      status_block_locked();
      status_report_locked();
      break;
    case wire::pc::kLogout:
      emit(wire::ControlRecord{wire::box::kLogoutDone, 0, 0, 0, {}}, from);
      end_session();
      break;
    case wire::pc::kPlayStart:
      if (valid(command.channel)) {
        auto& ch = channels_[command.channel];
        ch.playing = true;
        // Empties the simulated buffer but leaves played alone, so wait_played counts on across
        // starts. With next_play_request set to now, play_round asks for audio at once and offers
        // the whole buffer.
        ch.play_queued = 0;
        ch.next_play_request = now;
        ch.next_play_out = now + milliseconds(config_.play_packet_ms);
        play_round(command.channel, now);
      }
      break;
    case wire::pc::kPlayStop:
      if (valid(command.channel)) channels_[command.channel].playing = false;
      break;
    case wire::pc::kStopSpeaking:
      // A stop that comes after service has already ended the speech brings no second kSpeechEnd.
      if (valid(command.channel) && channels_[command.channel].speaking) {
        channels_[command.channel].speaking = false;
        emit_to_peer(wire::ControlRecord{wire::box::kSpeechEnd, command.channel, 0, 0, {}});
      }
      break;
    case wire::pc::kLargeDataAddress:
      // Text that does not parse as an IPv4 address leaves the earlier address in place.
      if (const auto address = platform::parse_ipv4(command.text(0, 31))) {
        large_data_peer_ = {*address, static_cast<std::uint16_t>(command.param1)};
      }
      break;
    default:
      break;
  }
}

void Box::handle_login(const wire::PcCommand& command, platform::Endpoint from, TimePoint now) {
  // A preset silence or refusal comes before any check, even for the PC already logged in, and
  // leaves a running session untouched.
  switch (login_answer_.kind) {
    case LoginAnswer::Kind::kSilent:
      return;
    case LoginAnswer::Kind::kRefuse:
      emit(wire::login_refuse(login_answer_.cause, login_answer_.holder, login_answer_.holder_port),
           from);
      return;
    case LoginAnswer::Kind::kCheck:
      break;
  }
  const auto login = wire::decode_login(command);
  // The holder may log in again and gets a fresh start below. This test precedes user and
  // password, so a second PC gets kCauseHeld whatever it sent.
  if (logged_in_ && from != peer_) {
    emit(wire::login_refuse(wire::kCauseHeld, peer_.address_text(), peer_.port), from);
    return;
  }
  if (login.user != config_.user) {
    emit(wire::login_refuse(wire::kCauseNoUser), from);
    return;
  }
  if (login.password != config_.password) {
    emit(wire::login_refuse(wire::kCausePassword), from);
    return;
  }
  // A new login starts a new session: the PC asks for its streams again.
  for (auto& ch : channels_)
    ch.streaming = false;
  logged_in_ = true;
  peer_ = from;
  // The PC chooses how much silence it allows. Zero or less becomes 5000 ms, as service would
  // otherwise end the session almost at once.
  heart_timeout_ms_ = login.heart_timeout_ms > 0 ? login.heart_timeout_ms : 5000;
  last_heard_ = now;
  // The first timed reports wait a full interval from the login.
  next_report_ = now + milliseconds(config_.status_report_ms);
  next_block_ = now + milliseconds(config_.status_block_ms);

  wire::LoginAccept accept;
  accept.status_channels = channel_count();
  accept.serial = config_.serial;
  accept.version = config_.version;
  for (const auto& ch : channels_) {
    // A mobile channel's nibble 6 means its SIM card is in; 1 marks a line.
    accept.status_nibbles.push_back(ch.type == kMobile ? (config_.sim_present ? 6 : 0) : 1);
  }
  emit(wire::login_accept(accept), from);
}

void Box::on_large_data(const Received& r, TimePoint now) {
  // Only the PC that holds the session is heard, from its address.
  if (!logged_in_ || r.from.address != peer_.address) return;
  // The test above compares the address alone, unlike handle_command, because large data may come
  // from a different port than the commands.
  if (r.play) {
    if (!valid(r.play->channel)) return;
    auto& ch = channels_[static_cast<std::size_t>(r.play->channel)];
    if (!ch.playing) return;
    ch.played.push_back(r.play->audio);
    // played is the lasting record that wait_played counts; play_queued is the simulated buffer,
    // which play_round drains.
    ++ch.play_queued;
    return;
  }
  if (!config_.answer_media || !r.large_data || !valid(r.large_data->channel)) return;
  const auto channel = static_cast<std::uint8_t>(r.large_data->channel);
  if (r.large_data->type == 1) {
    // Each part is answered; the last one is also reported as sent.
    wire::ControlRecord answer{wire::box::kSmsResponse, channel, 0, 0, {}};
    const int ref = r.large_data->sms_reference();
    // High byte first: reference 0x1234 becomes 0x12, 0x34. kSmsSent carries the same pair two
    // bytes further on.
    answer.data[0] = static_cast<std::uint8_t>(ref >> 8);
    answer.data[1] = static_cast<std::uint8_t>(ref);
    emit_to_peer(answer);
    if (r.large_data->sms_part() == r.large_data->sms_parts()) {
      wire::ControlRecord sent{wire::box::kSmsSent, channel, 0, 0, {}};
      sent.data[2] = static_cast<std::uint8_t>(ref >> 8);
      sent.data[3] = static_cast<std::uint8_t>(ref);
      emit_to_peer(sent);
    }
  } else if (r.large_data->type == 3) {
    auto& ch = channels_[channel];
    ch.speaking = true;
    // service reports kSpeechEnd at this time unless kStopSpeaking comes first. Another type 3
    // message meanwhile moves the end later.
    ch.speech_end = now + milliseconds(config_.speech_ms);
    emit_to_peer(wire::ControlRecord{wire::box::kSpeechStart, channel, 0, 0, {}});
  }
}

void Box::play_round(int index, TimePoint now) {
  // Catches up on missed packet times. With play_packet_ms 20, next_play_out at 100 ms and 5
  // packets queued, a call at 145 takes those due at 100, 120 and 140, leaving 2 packets and the
  // next time at 160.
  auto& ch = channels_[static_cast<std::size_t>(index)];
  // The box plays one packet per packet time while it has any.
  while (ch.play_queued > 0 && now >= ch.next_play_out) {
    --ch.play_queued;
    ch.next_play_out += milliseconds(config_.play_packet_ms);
  }
  // While the buffer is empty the play time must move along with the clock, or packets arriving
  // after a gap would be played in one burst.
  if (ch.play_queued == 0 && now >= ch.next_play_out) {
    ch.next_play_out = now + milliseconds(config_.play_packet_ms);
  }
  if (now >= ch.next_play_request) {
    ch.next_play_request = now + milliseconds(config_.play_request_ms);
    // With 10 places and 4 queued it asks for 6. The PC may send more than was asked for, which
    // would make room negative, so the request stops at 0.
    const int room = config_.play_buffer_packets - static_cast<int>(ch.play_queued);
    emit_to_peer(wire::play_request(static_cast<std::uint8_t>(index), std::max(room, 0),
                                    config_.play_buffer_packets));
  }
}

void Box::send_sms(const wire::ReceivedSms& sms) {
  std::lock_guard lock(mutex_);
  // Needs a session and an announced large data address with a nonzero port; otherwise the message
  // is not sent.
  if (logged_in_ && large_data_peer_.port != 0) send_raw(wire::encode(sms), large_data_peer_);
}

bool Box::playing(int channel) const {
  std::lock_guard lock(mutex_);
  return valid(channel) && channels_[static_cast<std::size_t>(channel)].playing;
}

std::vector<std::array<std::uint8_t, wire::kPlayAudio>> Box::played(int channel) const {
  std::lock_guard lock(mutex_);
  if (!valid(channel)) return {};
  return channels_[static_cast<std::size_t>(channel)].played;
}

bool Box::wait_played(int channel, std::size_t packets, Duration timeout) const {
  std::unique_lock lock(mutex_);
  if (!valid(channel)) return false;
  const auto& ch = channels_[static_cast<std::size_t>(channel)];
  return changed_.wait_for(lock, timeout, [&] { return ch.played.size() >= packets; });
}

void Box::end_session() {
  logged_in_ = false;
  for (auto& ch : channels_) {
    ch.streaming = false;
    ch.playing = false;
    ch.speaking = false;
  }
  // A record held for reordering belongs to the old session and must not turn up in the next one.
  held_.reset();
  // service and drop_link end sessions outside on_datagram, so the notice has to be given here.
  changed_.notify_all();
}

// ---------------------------------------------------------------- send side

void Box::emit(wire::ControlRecord record, platform::Endpoint to) {
  // The number is taken before the faults below, so a dropped record leaves a gap: if 7 is
  // dropped, the next one goes out as 8.
  record.sequence = static_cast<std::int32_t>(next_sequence_++);
  const auto bytes = wire::encode(record);
  if (drop_ > 0) {
    --drop_;
    return;
  }
  // With 7 held, 8 goes out first and then 7; with one duplicate pending as well, the order is 8,
  // 8, 7. While a record is held a new reorder_ request waits, so held_ is not overwritten.
  if (reorder_ && !held_) {
    reorder_ = false;
    held_ = bytes;
    return;
  }
  send_raw(bytes, to);
  if (duplicate_ > 0) {
    --duplicate_;
    send_raw(bytes, to);
  }
  if (held_) {
    send_raw(*held_, to);
    held_.reset();
  }
}

void Box::emit_to_peer(wire::ControlRecord record) {
  // Without a session the record is discarded before emit, so it takes no sequence number.
  if (logged_in_) emit(record, peer_);
}

void Box::send_raw(std::span<const std::uint8_t> bytes, platform::Endpoint to) {
  if (lost_) return;
  // Applies to everything sent, voice included. Without a stray socket the switch has no effect.
  platform::UdpSocket& socket = wrong_address_ && stray_ != nullptr ? *stray_ : control_;
  // A lost datagram is what UDP allows; the PC's supervision notices.
  (void)socket.send_to(std::as_bytes(bytes), to);
}

void Box::apply_effect(Channel& ch, std::uint8_t command, std::int32_t param) {
  // Keeps the channel in step with the records sent, so that the next status block agrees with
  // them. It sends nothing itself.
  const bool mobile = ch.type == kMobile;
  switch (command) {
    case wire::box::kOffline:
      ch.line_state = mobile ? kMobileUnavailable : 4;
      ch.ring_count = 0;
      break;
    case wire::box::kOnHook:
    case wire::box::kRingEnd:
      ch.line_state = mobile ? kMobileIdle : 2;
      ch.ring_count = 0;
      break;
    case wire::box::kOffHook:
      ch.line_state = mobile ? kMobileConnected : 1;
      ch.ring_count = 0;
      break;
    case wire::box::kRing:
      ch.line_state = mobile ? kMobileOffered : 2;
      // An ordinary ringing line has state 2, as when on hook, so a count of at least 1 tells the
      // two apart. The status block sends it as a signed byte, hence the limit: 0 becomes 1 and
      // 300 becomes 127.
      ch.ring_count = std::clamp(param, 1, 127);
      break;
    case wire::box::kVoiceOn:
      ch.vox = true;
      break;
    case wire::box::kVoiceOff:
      ch.vox = false;
      break;
    default:
      break;
  }
}

void Box::run_steps(int index, TimePoint now) {
  auto& ch = channels_[static_cast<std::size_t>(index)];
  bool finished_now = false;
  // Takes every step already due. If due is 1000 ms, a 200 ms pause moves it to 1200; a tick at
  // 1207 goes on from there, and a further 100 ms pause ends at 1300, not 1307.
  while (ch.step < ch.steps.size() && ch.due <= now) {
    // The step is counted before it acts, so a script that ends in a pause is done as soon as that
    // pause is taken.
    const auto& s = ch.steps[ch.step++];
    switch (s.kind) {
      case Script::Step::Kind::kPause:
        // From the step's own due time, so pauses do not drift with the tick.
        ch.due += milliseconds(s.pause_ms);
        break;
      case Script::Step::Kind::kControl: {
        wire::ControlRecord r;
        r.command = s.command;
        r.channel = static_cast<std::uint8_t>(index);
        r.param = s.param;
        std::copy(s.data.begin(), s.data.end(), r.data.begin());
        apply_effect(ch, s.command, s.param);
        emit_to_peer(r);
        break;
      }
      case Script::Step::Kind::kNote:
        if (logged_in_) send_raw(wire::encode(wire::CallNote{index, s.session, s.note}), peer_);
        break;
      case Script::Step::Kind::kBoardInfo:
        board_info_locked();
        break;
      case Script::Step::Kind::kDropLink:
        drop_link_locked();
        break;
    }
    // Set inside the loop, so the waiters are woken by the call that takes the last step.
    finished_now = ch.step >= ch.steps.size();
  }
  if (finished_now) changed_.notify_all();
}

void Box::status_report_locked() {
  if (!logged_in_) return;
  // The PC reads at most 15 entries: larger boxes report a rotating window.
  const std::size_t n = channels_.size();
  const std::size_t k = std::min<std::size_t>(n, 15);
  std::vector<wire::StatusEntry> entries;
  for (std::size_t i = 0; i < k; ++i) {
    // With 20 channels the first report covers 0 to 14 and the second 15 to 19 and then 0 to 9,
    // after which the rotation stands at 10. With no channels the loop does not run, so nothing is
    // divided by zero.
    const std::size_t c = (report_rotation_ + i) % n;
    entries.push_back({static_cast<std::uint8_t>(c), channels_[c].status_value});
  }
  if (n > k) report_rotation_ = (report_rotation_ + k) % n;
  emit(wire::status_report(entries), peer_);
}

void Box::status_block_locked() {
  if (!logged_in_) return;
  std::vector<wire::LineStatus> lines;
  for (const auto& ch : channels_) {
    wire::LineStatus s;
    s.line = static_cast<std::int8_t>(ch.line_state);
    s.vox = ch.vox ? 1 : 0;
    // A ringing line reports on hook with its ring count as the value.
    if (ch.type == kMobile) {
      s.value = 0;
    } else if (ch.line_state == 2) {
      s.value = static_cast<std::int8_t>(ch.ring_count);
    }
    lines.push_back(s);
  }
  emit(wire::status_block(0, lines), peer_);
}

void Box::board_info_locked() {
  if (!logged_in_) return;
  emit(wire::board_info(config_.serial, config_.version), peer_);
}

void Box::drop_link_locked() {
  if (!logged_in_) return;
  emit(wire::ControlRecord{wire::box::kDropLink, 0, 0, 0, {}}, peer_);
  end_session();
}

// ---------------------------------------------------------------- timers

void Box::service(TimePoint now) {
  std::lock_guard lock(mutex_);
  if (logged_in_ && !lost_ && now - last_heard_ > milliseconds(heart_timeout_ms_)) {
    // The PC went away without a logout: free the box for the next login.
    end_session();
  }
  if (config_.connection_mode == 2 && !logged_in_ && !lost_ && now >= next_connect_) {
    // Requests stay at least 10 ms apart whatever the setting. They go to config_.pc through
    // send_raw, as there is no session yet, and take no sequence number.
    next_connect_ = now + milliseconds(std::max(config_.connect_request_ms, 10));
    auto request = wire::encode(wire::connect_request(config_.serial));
    send_raw(request, config_.pc);
  }
  if (logged_in_) {
    if (config_.status_report_ms > 0 && now >= next_report_) {
      // Counted from this tick rather than from the missed time, so a late call causes no burst of
      // reports. An interval of 0 turns the timed report off; heartbeats are still answered with
      // one.
      next_report_ = now + milliseconds(config_.status_report_ms);
      status_report_locked();
    }
    if (config_.status_block_ms > 0 && now >= next_block_) {
      next_block_ = now + milliseconds(config_.status_block_ms);
      status_block_locked();
    }
  }
  for (int i = 0; i < channel_count() && logged_in_ && !lost_; ++i) {
    auto& ch = channels_[static_cast<std::size_t>(i)];
    if (ch.playing) play_round(i, now);
    if (ch.speaking && now >= ch.speech_end) {
      ch.speaking = false;
      emit_to_peer(
          wire::ControlRecord{wire::box::kSpeechEnd, static_cast<std::uint8_t>(i), 0, 0, {}});
    }
  }
  // Scripts keep their timing without a session and while the box is lost. A kDropLink step may
  // end the session partway through this loop.
  for (int i = 0; i < channel_count(); ++i) {
    if (channels_[static_cast<std::size_t>(i)].step <
        channels_[static_cast<std::size_t>(i)].steps.size()) {
      run_steps(i, now);
    }
  }
}

void Box::voice_round() {
  std::lock_guard lock(mutex_);
  if (!logged_in_ || lost_) return;
  std::array<std::uint8_t, wire::kRecordSize * wire::kMaxRecordsPerDatagram> buffer{};
  std::size_t count = 0;
  std::uint16_t port = 0;
  auto flush = [&] {
    if (count == 0) return;
    send_raw(std::span(buffer).first(count * wire::kRecordSize), {peer_.address, port});
    count = 0;
  };
  wire::VoiceRecord record;
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    auto& ch = channels_[i];
    if (!ch.streaming) continue;
    // A datagram has one destination port, so a change of port sends what has gathered. With room
    // for 4 records, channels 0 and 1 on one port and 2 on another, 0 and 1 share a datagram and 2
    // gets its own.
    if (count > 0 && ch.stream_port != port) flush();
    // Set after the flush, which still needs the port of the records already gathered.
    port = ch.stream_port;
    record.channel = static_cast<std::int32_t>(i);
    ch.source.fill(record.audio, ch.position);
    wire::encode(record,
                 std::span(buffer).subspan(count * wire::kRecordSize).first<wire::kRecordSize>());
    ++ch.voice_sent;
    if (++count == static_cast<std::size_t>(records_per_datagram_)) flush();
  }
  // Sends a last datagram that is only partly filled.
  flush();
}

}  // namespace kelvane::boxsim
