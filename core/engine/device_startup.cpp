/*
 * Brings the device library up, builds the board and channel tables from what it reports, and
 * takes everything down again at exit. InitDevices fills the board rows first, since channel rows
 * derive their board from the boards' channel counts, and keeps the configured properties while
 * replacing the rest of a row. Both tables are guarded by ChannelTableLock, which is taken in
 * short blocks around table access and released for the calls to the device. EngineShutdown runs
 * the reverse path, ending recordings before the library is released.
 */
#include "core/engine/device_startup.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/config/home_folder.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/db/line_properties.h"
#include "core/devices/device.h"
#include "core/engine/call_filing.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/channel_tick.h"
#include "core/engine/engine_context.h"
#include "core/engine/recording_start.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

// The application code the recorder starts the device library with.
constexpr int kAppCode = 1005;
// The language whose texts are the built-in ones.
constexpr std::string_view kBuiltInLanguage = "简体中文";

fs::path TavoIniPath(const CoreState& state) {
  return state.AppDir / kTavoIniFile;
}

// The library's answer when the configuration yields no channel.
constexpr int kInitNoChannel = -3;

// A text of the device start-up: the language file is not loaded yet, so
// its one key is read here.
std::string DeviceStartText(const CoreState& state, TextId id, std::string_view fallback) {
  // The built-in text is the result of each early exit, so a missing language, file or key still
  // gives a usable message. The configured language wins over the fallback.
  std::string text(TextDefault(id));
  std::string lang = state.SystemSettings.get()->CommonInfo.LangName;
  if (lang.empty()) lang = fallback;
  if (lang.empty() || lang == kBuiltInLanguage) return text;
  const fs::path file = state.AppDir / kLangFolder / (lang + ".ini");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return text;
  const platform::IniFile ini(file);
  const std::string value(TrimText(ini.read_string("Common", TextKey(id))));
  return value.empty() ? text : value;
}

// A missing file entry reads as 0 and so counts as naming no box. InitDevices uses this to tell an
// empty configuration from a real start failure.
bool NamesNoBox(const CoreState& state) {
  const platform::IniFile ini(TavoIniPath(state));
  return ini.read_int("Network", "Count", 0) < 1;
}

}  // namespace

std::string BoardNameOfChannel(const BoardTableData& boards, int c) {
  const int i = BoardIndexOfChannel(boards, c);
  return i < 0 ? std::string() : boards.rows[i].Name;
}

// Channels are numbered through all boards in order. With boards of 4 and 8 channels, channel 3
// gives board 0 (4 > 3), channel 4 gives board 1 (12 > 4) and channel 12 gives -1. A board without
// channels is never returned.
int BoardIndexOfChannel(const BoardTableData& boards, int c) {
  if (c < 0) return -1;
  long long total = 0;
  const int count = boards.BoardCount.load();
  for (int b = 0; b < count; ++b) {
    total += boards.rows[b].ChanCount;
    if (total > c) return b;
  }
  return -1;
}

void SetBoardChannelsConnected(CoreState& state, int board, bool connected) {
  std::lock_guard lock(state.ChannelTableLock);
  if (!state.BoardTable.in_range(board)) return;
  const ABoardInfo& b = state.BoardTable.rows[board];
  const int count = state.ChannelTable.ChannelCount.load();
  if (b.FirstChannel < 0 || b.FirstChannel >= count) return;
  // The sum is formed in long long and cut to the table's channel count. A board starting at 8
  // with 8 channels, in a table of 12, therefore touches channels 8 to 11 only.
  const int end = std::min<long long>(static_cast<long long>(b.FirstChannel) + b.ChanCount, count);
  for (int c = b.FirstChannel; c < end; ++c)
    state.ChannelTable.rows[c].BoardConnected = connected;
}

// The lock is passed to the loaders and not held here.
void LoadDeviceProperties(CoreState& state) {
  const auto system = state.AppDir / kSystemFolder;
  LoadLineProperties(system / "linepro.ini", state.ChannelTable, state.ChannelTableLock);
  LoadBoardProperties(system / "devpro.ini", state.BoardTable, state.ChannelTableLock);
}

void LoadDeviceComments(CoreState& state) {
  const platform::IniFile ini(TavoIniPath(state));
  std::lock_guard lock(state.ChannelTableLock);
  const int count = state.BoardTable.BoardCount.load();
  for (int b = 0; b < count; ++b) {
    // Keys count from 1: board 0 takes its text from "Comment1".
    state.BoardTable.rows[b].Comment =
        std::string(TrimText(ini.read_string("Network", "Comment" + std::to_string(b + 1))));
  }
}

DeviceStart InitDevices(EngineContext& ctx, const PropertyLoader& load_properties,
                        std::string_view fallback_language) {
  CoreState& state = ctx.state;
  Device& dev = ctx.device;
  // The library has to know its configuration file before init runs.
  dev.set_cfgfile(TavoIniPath(state).string());
  const int r = dev.init(0, kAppCode);
  // The no-channel answer is reported as NoBox only if the configuration names no box. The same
  // answer with a box configured falls through to the general error below.
  if (r == kInitNoChannel && NamesNoBox(state)) {
    state.logs.LogMessage(DeviceStartText(state, TextId::MsgNoBoxConfigured, fallback_language),
                          kLogWarning);
    return DeviceStart::NoBox;
  }
  if (r != 0) {
    state.logs.LogMessage(
        FormatText(DeviceStartText(state, TextId::MsgDeviceInitError, fallback_language),
                   {std::int64_t{r}}),
        kLogError);
    return DeviceStart::Failed;
  }
  // The tables have fixed sizes, so whatever the library reports is cut to them.
  const int channels = std::min(dev.channel_count(), kMaxChannels);
  if (channels < 1) return DeviceStart::Failed;
  state.ChannelTable.ChannelCount = channels;
  const int boards = std::min(dev.board_count(), kMaxBoards);
  if (boards < 1) return DeviceStart::Running;

  // Board data is collected here first, so the lock isn't held during the device queries.
  std::vector<ABoardInfo> found(boards);
  int total = 0;
  for (int b = 0; b < boards; ++b) {
    ABoardInfo& info = found[b];
    info.Name = dev.board_text(b, kBoardParamName).value_or("");
    info.ChanCount = dev.board_int(b, kBoardParamChanCount).value_or(0);
    info.Serial = dev.board_serial(b).value_or("");
    info.Connected = false;
    // The running total gives each board its first channel: counts of 4, 8 and 2 give 0, 4 and 12.
    info.FirstChannel = total;
    total += info.ChanCount;
    info.DevEnable = true;
  }
  {
    std::lock_guard lock(state.ChannelTableLock);
    for (int b = 0; b < boards; ++b) {
      ABoardInfo& row = state.BoardTable.rows[b];
      // Saved across the assignment, which replaces the whole row and would otherwise drop the
      // board's properties.
      const ABoardPro pro = row.BoardPro;
      row = found[b];
      row.BoardPro = pro;
    }
    state.BoardTable.BoardCount = boards;
  }
  // Needs BoardCount and the new rows: it loops over that count, and a comment loaded earlier
  // would have been overwritten with the row.
  LoadDeviceComments(state);
  if (load_properties) load_properties(state);

  {
    // Covers the whole table, not just the channels found, so rows left from an earlier start
    // don't stay marked as open.
    std::lock_guard lock(state.ChannelTableLock);
    for (AChanInfo& ch : state.ChannelTable.rows)
      ch.Opened = false;
  }
  const auto texts = state.Texts.get();
  const DateTime now = ctx.clock.now();
  for (int i = 0; i < channels; ++i) {
    const int handle = dev.open(i);
    const int type = dev.channel_type(handle);
    {
      std::lock_guard lock(state.ChannelTableLock);
      AChanInfo& ch = state.ChannelTable.rows[i];
      // The line properties loaded above are the one part of the old row that survives; the rest
      // starts from defaults.
      const ALineProInfo line = ch.LinePro;
      ch = AChanInfo{};
      ch.LinePro = line;
      ch.DevHandle = handle;
      ch.ChanType = type;
      ch.Opened = true;
      // Starting at the present moment keeps the elapsed-time rules from seeing a huge interval on
      // the first tick.
      ch.FirstDtmfTime = ch.FirstRingTime = ch.MakeCallTime = ch.OffHookTime = now;
      ch.RecStartTime = ch.RecStopTime = ch.KeyCtrl.LastKeyTime = ch.WPStopTime = now;
      ch.ChanFlagTime = now;
      ch.KeyStopTime = DateTime{};
      ch.LineState = line_state::kOffline;
      ch.RecState = rec_state::kFree;
      ch.LineKey = "Line" + std::to_string(i + 1);
      ch.DisplayName = ChannelDisplayName(line, i, (*texts)[TextId::LogDevName]);
      ch.BoardName = BoardNameOfChannel(state.BoardTable, i);
      ch.BoardIndex = BoardIndexOfChannel(state.BoardTable, i);
    }
    // Depends on the restored line properties and has to follow the row reset, which clears
    // StartMode.
    EffectiveStartMode(state, i);
  }

  // The rows were built with DevEnable true, so the stored choice is applied afterwards, and the
  // boards it switches off are then reported to the device.
  state.LoadDevEnable();
  for (int b = 0; b < boards; ++b) {
    const auto board = state.CopyBoard(b);
    if (board && !board->DevEnable) dev.set_board_param(b, kBoardParamEnable, 0);
  }
  return DeviceStart::Running;
}

void StartMessageServers(EngineContext& ctx) {
  const auto settings = ctx.state.SystemSettings.get();
  if (settings->MsgServer.RunEnable)
    ctx.device.start_udp_server(settings->MsgServer.LocalIP, settings->MsgServer.LocalPort);
  // The server is started inside the condition, and only when enabled; a nonzero result is logged
  // and start-up goes on.
  if (settings->TcpMsgServer.RunEnable &&
      ctx.device.start_tcp_server(settings->TcpMsgServer.LocalIP,
                                  settings->TcpMsgServer.LocalPort) != 0)
    ctx.state.logs.LogMessage("Start TcpServer Fail!", kLogError);
}

void StopAllRecordings(EngineContext& ctx) {
  // The batch object lives until the function returns and so spans the filing of all channels
  // stopped in the loop.
  const CallFiling::Batch filing(*ctx.filing);
  const int count = ctx.state.ChannelTable.ChannelCount.load();
  for (int c = 0; c < count; ++c) {
    const auto ch = ctx.state.CopyChannel(c);
    if (ch && ch->RecState == rec_state::kRecording) StopAndFileRecording(ctx, c);
  }
}

// The order matters: the web server goes first, if a stop function was given, then recordings are
// stopped and filed while the device library is still up. Settings are saved before the release,
// and the message servers are closed last.
void EngineShutdown(EngineContext& ctx, const std::function<void()>& stop_web_server) {
  if (stop_web_server) stop_web_server();
  StopAllRecordings(ctx);
  const auto texts = ctx.state.Texts.get();
  ctx.state.logs.LogMessage((*texts)[TextId::LogExitProgram], kLogAlert);
  ctx.state.SaveSettings();
  ctx.state.SaveDevEnable();
  ctx.device.release();
  ctx.device.stop_udp_server(1);
  ctx.device.stop_tcp_server(1);
  ctx.device.release_message_server();
}

}  // namespace kelvane::core
