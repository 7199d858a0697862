/*
 * Turns events from the message server link into recording commands. PollMessageServer draws
 * events, HandleEvent sorts them by type, and for data events the payload is fetched from the link
 * in a second step. Client payloads are binary with flagged text fields and act through
 * RecordingControl directly; TCP commands are fixed-width text and start or stop through
 * ManualRecording. Both paths check a copy of the channel's row first and drop a command that does
 * not fit its state.
 */
#include "core/engine/remote_control.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/engine/recording_control.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "platform/text_encoding.h"

namespace kelvane::core {
namespace {

// A longer backlog waits for later polls, which keeps one call short on the user-interface thread.
constexpr int kEventsPerPoll = 10;

// Client payload types.
constexpr int kClientStart = 1;
constexpr int kClientSetInfo = 2;
constexpr int kClientSetInfoAndStop = 3;
constexpr int kClientStop = 4;

// Both limits are compared with utf8_length of the trimmed text, not with the payload's byte
// count.
constexpr std::size_t kMaxNumberChars = 20;
constexpr std::size_t kMaxNoteChars = 50;

// TCP command layout (0-based offsets).
constexpr std::size_t kTcpCommandSize = 24;
// The word fills offsets 0 to 19, the command is at 20 and the channel digits are at 21 to 23: 24
// bytes together.
constexpr std::size_t kAccessWordSize = 20;
constexpr std::size_t kCommandAt = 20;
constexpr std::size_t kChannelAt = 21;
constexpr std::size_t kChannelDigits = 3;

// An absent field was not flagged by the client, while an empty string is a field sent without
// text. HandleClientCommand relies on the difference to let a client clear the note.
struct ClientPayload {
  int type = 0;
  std::optional<std::string> caller;
  std::optional<std::string> callee;
  std::optional<std::string> note;
};

// Bytes past the message's length count as zero; each text field ends at its
// first zero byte or at the end of its slot.
ClientPayload ParseClientPayload(const MsgServerMessage& m) {
  // The zero fill lets a short message be read at the fixed offsets below. The last slot ends at
  // 91 + 165 = 256, so the buffer must hold at least 256 bytes.
  std::array<std::uint8_t, MsgServerMessage::kDataSize> bytes{};
  // A negative length becomes 0, which leaves type 0, and no command has that type.
  const auto length = static_cast<std::size_t>(
      std::clamp<std::int32_t>(m.length, 0, static_cast<std::int32_t>(bytes.size())));
  std::copy_n(m.data.begin(), length, bytes.begin());
  auto field = [&bytes](std::size_t flag_at, std::size_t at,
                        std::size_t size) -> std::optional<std::string> {
    // Only a flag byte of exactly 1 marks the field as sent.
    if (bytes[flag_at] != 1) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    return platform::text_to_utf8(std::string_view(text, strnlen(text, size)));
  };
  ClientPayload p;
  p.type = bytes[0];
  // Each flag byte stands right before its text: the caller's 39 bytes take 11 to 49, and the next
  // flag is at 50.
  p.caller = field(10, 11, 39);
  p.callee = field(50, 51, 39);
  p.note = field(90, 91, 165);
  return p;
}

// The text must be present; callers test that first.
std::string Trimmed(const std::optional<std::string>& text) {
  return std::string(TrimText(*text));
}

std::string FileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The number is padded to three digits: kind '1', channel 5 and tail "62" give "100562".
// ChannelNumber yields at most 999, so the head is four characters and fits the buffer.
std::string Reply(char kind, int number, std::string_view tail) {
  char head[8];
  std::snprintf(head, sizeof head, "%c%03d", kind, number);
  return std::string(head) + std::string(tail);
}

// The channel field: exactly three decimal digits, else no channel.
std::optional<int> ChannelNumber(std::string_view digits) {
  // Signs and blanks are refused along with other non-digits, so "012" is 12 but " 12" is no
  // channel. "000" passes as 0, and HandleTcpControl then looks up index -1.
  if (digits.size() != kChannelDigits) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

RemoteControl::RemoteControl(CoreState& state, MessageServerLink& link, RecordingControl& recording,
                             const platform::Clock& clock)
    : state_(state),
      link_(link),
      recording_(recording),
      clock_(clock),
      manual_(state, recording, clock) {}

void RemoteControl::PollMessageServer() {
  const auto settings = state_.SystemSettings.get();
  // One enabled listener is enough to poll, as both kinds of event come through the same link.
  if (!settings->MsgServer.RunEnable && !settings->TcpMsgServer.RunEnable) return;
  for (int i = 0; i < kEventsPerPoll; ++i) {
    const auto event = link_.NextEvent();
    if (!event) break;
    HandleEvent(*event);
  }
}

void RemoteControl::HandleEvent(const MsgServerEvent& event) {
  Logs& logs = state_.logs;
  const int c = event.channel;
  // Channels are indexed from 0 inside and shown from 1 in the log.
  const std::int64_t number = static_cast<std::int64_t>(c) + 1;
  switch (event.type) {
    case kMsgEvClientLogin: {
      if (!state_.ChannelTable.in_range(c)) return;
      const auto client = link_.ClientAddress(c);
      if (!client) return;
      state_.UpdateChannel(c, [&client](AChanInfo& ch) {
        ch.ClientIP = client->ip;
        ch.ClientPort = client->port;
      });
      logs.LogMessage(FormatText("ch%d msgclt (%s:%d) connected",
                                 {number, client->ip, std::int64_t{client->port}}),
                      kLogInformation);
      return;
    }
    case kMsgEvClientLogout:
      state_.UpdateChannel(c, [](AChanInfo& ch) {
        ch.ClientIP.clear();
        ch.ClientPort = 0;
      });
      logs.LogMessage(FormatText("ch%d msgclt disconnected", {number}), kLogInformation);
      return;
    case kMsgEvClientMessage:
      HandleClientData(c);
      return;
    case kMsgEvTcpConnected:
      logs.LogMessage("和远程Tcp的连接已建立", kLogInformation);
      return;
    case kMsgEvTcpDisconnected:
      logs.LogMessage("和远程Tcp的连接已断开", kLogInformation);
      return;
    case kMsgEvTcpData:
      // The event only announces the data; the bytes are taken from the link here.
      if (const auto message = link_.NextMessage()) HandleTcpControl(*message);
      return;
    default:
      return;
  }
}

// The message is taken from the link before the channel's start mode is looked at, so one that
// will be ignored does not stay queued. `channel` serves the log line only, as the command acts on
// the channel named in the message.
void RemoteControl::HandleClientData(int channel) {
  Logs& logs = state_.logs;
  logs.LogMessage(FormatText("msgclt data, ch=%d", {static_cast<std::int64_t>(channel) + 1}),
                  kLogInformation);
  const auto message = link_.NextMessage();
  if (!message) {
    logs.LogMessage("fait to get msg data of clt", kLogError);
    return;
  }
  const ClientPayload p = ParseClientPayload(*message);
  logs.LogMessage(FormatText("clt msgtype - %d, len - %d",
                             {std::int64_t{p.type}, std::int64_t{message->length}}),
                  kLogInformation);
  std::string info;
  if (p.caller) info += FormatText(" callerid: %s,", {*p.caller});
  if (p.callee) info += FormatText(" calleeid: %s,", {*p.callee});
  if (p.note) info += FormatText(" comment: %s,", {*p.note});
  // These are the texts as received, before the trimming and length checks of HandleClientCommand.
  if ((p.type == kClientSetInfo || p.type == kClientSetInfoAndStop) && !info.empty())
    logs.LogMessage(info, kLogInformation);
  HandleClientCommand(*message);
}

// At most one branch runs. A start needs a free channel and the other commands a recording one, so
// a repeated start or a late stop has no effect.
void RemoteControl::HandleClientCommand(const MsgServerMessage& message) {
  const int c = message.channel;
  const auto ch = state_.CopyChannel(c);
  if (!ch || ch->StartMode != start_mode::kVoiceRemote) return;
  const ClientPayload p = ParseClientPayload(message);
  const std::int64_t number = static_cast<std::int64_t>(c) + 1;
  Logs& logs = state_.logs;

  if (p.type == kClientStart && ch->RecState == rec_state::kFree) {
    logs.LogMessage(FormatText("ch%d msgclt start rec", {number}), kLogInformation);
    recording_.Start(c);
    return;
  }
  if ((p.type == kClientSetInfo || p.type == kClientSetInfoAndStop) &&
      ch->RecState == rec_state::kRecording) {
    std::optional<std::string> caller, callee, note;
    if (p.caller) caller = Trimmed(p.caller);
    if (p.callee) callee = Trimmed(p.callee);
    if (p.note) note = Trimmed(p.note);
    // A number that is empty after trimming, or has 21 characters or more, leaves the row's old
    // number in place.
    auto number_fits = [](const std::optional<std::string>& text) {
      if (!text) return false;
      const std::size_t n = platform::utf8_length(*text);
      return n >= 1 && n <= kMaxNumberChars;
    };
    state_.UpdateChannel(c, [&](AChanInfo& row) {
      if (number_fits(caller)) row.CallerID = *caller;
      if (number_fits(callee)) row.Dialled = *callee;
      // An empty note is accepted and clears the old one, unlike an empty number. A note of 51
      // characters is ignored, not cut.
      if (note && platform::utf8_length(*note) <= kMaxNoteChars) row.Note = *note;
    });
    // The fields must be on the row before the stop, because Stop finishes the call record and
    // then clears the call's data.
    if (p.type == kClientSetInfoAndStop) StopFromClient(c, ch->BoardIndex);
    return;
  }
  if (p.type == kClientStop && ch->RecState == rec_state::kRecording) {
    logs.LogMessage(FormatText("ch%d msgclt stop rec", {number}), kLogInformation);
    StopFromClient(c, ch->BoardIndex);
  }
}

// `board` comes from the caller's copy of the row, and the box is told only after the recording
// has ended.
void RemoteControl::StopFromClient(int c, int board) {
  recording_.Stop(c);
  // The box is told twice, as it expects.
  recording_.NotifyBoard(board, c);
  recording_.NotifyBoard(board, c);
}

void RemoteControl::HandleTcpControl(const MsgServerMessage& message) {
  const auto length = static_cast<std::size_t>(
      std::clamp<std::int32_t>(message.length, 0, MsgServerMessage::kDataSize));
  if (length < kTcpCommandSize) return;
  const char* bytes = reinterpret_cast<const char*>(message.data.data());
  // The text ends at the first zero byte, so a zero within the first 24 bytes makes the command
  // too short and it is dropped. Bytes after the 24th are not used.
  const std::string_view text(bytes, strnlen(bytes, length));
  if (text.size() < kTcpCommandSize) return;

  const auto settings = state_.SystemSettings.get();
  // Trimming allows a shorter word to be padded to its 20 places.
  const std::string_view word = TrimText(text.substr(0, kAccessWordSize));
  // Compared in constant time, since a plain comparison may end at the first difference and its
  // duration would hint at how much matched.
  if (!platform::constant_time_equal(word, settings->TcpMsgServer.AccessWord)) {
    // A peer without the word gets nothing more from this connection.
    if (link_.RestartTcpServer(settings->TcpMsgServer.LocalIP, settings->TcpMsgServer.LocalPort) !=
        0)
      state_.logs.LogMessage("Start TcpServer Fail!", kLogError);
    return;
  }
  const auto number = ChannelNumber(text.substr(kChannelAt, kChannelDigits));
  if (!number) return;
  // The peer counts from 1: "005" is index 4.
  const int c = *number - 1;
  const auto ch = state_.CopyChannel(c);
  if (!ch) return;
  Logs& logs = state_.logs;
  const std::int64_t n = *number;

  switch (text[kCommandAt]) {
    case '1': {
      // ManualRecording::Start checks this too; asking first keeps the log line from appearing for
      // a start that is not allowed.
      if (!ManualRecording::MayStart(*ch)) return;
      logs.LogMessage(FormatText("通道%d 启动录音(受远程tcp控制)", {n}), kLogInformation);
      if (!manual_.Start(c)) return;
      std::optional<std::string> file;
      // `ch` dates from before the start and lacks the new wave path, so the row is read again. If
      // it is no longer recording, `file` stays empty, the row is not marked and no reply goes
      // out.
      state_.UpdateChannel(c, [&file](AChanInfo& row) {
        if (row.RecState != rec_state::kRecording) return;
        row.StartedByTcp = true;
        file = FileNameOf(row.WaveFullPath);
      });
      // For channel 5 the reply is "2005" and the file name without its folder.
      if (file) link_.SendTcp(Reply('2', *number, *file));
      return;
    }
    case '2':
      // ManualRecording::Stop accepts other start modes, so this check is what limits the TCP peer
      // to lines in manual mode.
      if (ch->StartMode != start_mode::kManual || ch->RecState != rec_state::kRecording) return;
      logs.LogMessage(FormatText("通道%d 停止录音(受远程tcp控制)", {n}), kLogInformation);
      manual_.Stop(c);
      return;
    case '3': {
      int seconds = 0;
      // The query does not look at the start mode, and a channel that is not recording answers 0.
      if (ch->RecState == rec_state::kRecording) {
        // A clock set back during the recording makes this negative; it is then reported as 0.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - ch->RecStartTime)
                .count();
        // As "hh:nn:ss": a recording longer than a day reports its time of day part.
        seconds = TimeStrToSeconds(MillisecondsToTimeStr(std::max<long long>(elapsed, 0)));
      }
      link_.SendTcp(Reply('1', *number, std::to_string(seconds)));
      return;
    }
    default:
      return;
  }
}

}  // namespace kelvane::core
