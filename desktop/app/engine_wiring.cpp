#include "engine_wiring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/core_state.h"
#include "core/home_folder.h"
#include "core/text_format.h"
#include "core/time_texts.h"
#include "coredb/call_log_db.h"
#include "coredb/line_properties.h"
#include "dalvero.h"
#include "mendro.h"
#include "platform/audio.h"
#include "platform/disks.h"
#include "platform/ini_file.h"
#include "tavolink.h"
#include "tone_beeper.h"

// Box parameter exports that the device library gains with its box commands;
// referenced weakly so that Sorvic starts on a library without them (box
// names and serials then stay empty until the box logs in).
#pragma weak tq_get_bd_param
#pragma weak tq_set_bd_param
#pragma weak tq_get_bd_sernum

namespace kelvane::desktop {
namespace {

using core::TextId;

constexpr int kAppCode = 1005;
constexpr int kEventsPerPoll = 20;
constexpr int kMessageEventsPerPoll = 10;
constexpr std::string_view kBuiltInLanguage = "简体中文";

std::string CText(const char* buffer, std::size_t size) {
  return std::string(buffer, strnlen(buffer, size));
}

// The device start-up error text: the language file is not loaded yet, so
// the chosen language's file is read directly.
std::string DeviceInitErrorText(const core::CoreState& state) {
  std::string text(core::TextDefault(TextId::MsgDeviceInitError));
  const std::string lang = state.SystemSettings.get()->CommonInfo.LangName;
  if (lang.empty() || lang == kBuiltInLanguage) return text;
  const std::filesystem::path file = state.AppDir / core::kLangFolder / (lang + ".ini");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return text;
  const platform::IniFile ini(file);
  const std::string translated(core::TrimText(ini.read_string("Common", "Msg.DeviceInitError")));
  return translated.empty() ? text : translated;
}

}  // namespace

EngineWiring::EngineWiring(core::CoreState& core_state, const platform::SecretBox& secrets)
    : state(core_state) {
  CallLog = std::make_unique<core::CallLogDb>(
      state.AppDir, [this] { return state.SystemSettings.get()->DBInfo; }, secrets,
      [this](int level, std::string_view text) { state.logs.LogMessage(text, level); });
  beeper_ = std::make_unique<ToneBeeper>(platform::default_audio_backend());
  hooks.InitDevices = [this] { InitDevices(); };
  hooks.SetUpMessageServer = [this] {
    msgsrv_init(0);
    std::vector<std::string> codes;
    {
      std::lock_guard lock(state.ChannelTableLock);
      const int count = state.ChannelTable.ChannelCount.load();
      for (int i = 0; i < count; ++i)
        codes.push_back(state.ChannelTable.rows[i].LinePro.AuthCode);
    }
    msgsrv_set_chancount(static_cast<std::int32_t>(codes.size()), 1);
    for (std::size_t i = 0; i < codes.size(); ++i)
      msgsrv_set_authcode(static_cast<std::int32_t>(i), codes[i].c_str());
  };
  hooks.StartMessageServers = [this] {
    const auto settings = state.SystemSettings.get();
    if (settings->MsgServer.RunEnable)
      msgsrv_startudpserver(settings->MsgServer.LocalIP.c_str(), settings->MsgServer.LocalPort);
    if (settings->TcpMsgServer.RunEnable &&
        msgsrv_starttcpserver(settings->TcpMsgServer.LocalIP.c_str(),
                              settings->TcpMsgServer.LocalPort) != 0)
      state.logs.LogMessage("Start TcpServer Fail!", core::kLogError);
  };
  hooks.EnginePoll = [this] { EnginePoll(); };
  hooks.IsChannelInRecordTime = [](int) { return true; };
  hooks.IsBoardInTime = [](int) { return true; };
  hooks.PlayState = [] { return my_play_state(); };
  hooks.PlayFile = [](const std::string& path) { return my_play_file_async(path.c_str(), 0); };
  hooks.Beep = [this] { beeper_->Beep(); };
  hooks.GetFreeRecordSpaceMB = [this] { return FreeRecordSpaceMB(); };
  hooks.SelectRecordDir = [this] { return SelectRecordDir(); };
  hooks.BoardSerial = [](int board) -> std::optional<std::string> {
    char text[101] = {};
    if (tq_get_bd_sernum == nullptr || tq_get_bd_sernum(board, text) != 0) return std::nullopt;
    return CText(text, sizeof text);
  };
  hooks.LoadLineProTable = [this] {
    CallLog->LoadLineProTable(state.ChannelTable, state.ChannelTableLock);
  };
  hooks.ReleaseDevices = [] { tq_release(); };
  hooks.StopMessageServers = [] {
    msgsrv_stopudpserver(1);
    msgsrv_stoptcpserver(1);
    msgsrv_release();
  };
}

EngineWiring::~EngineWiring() = default;

void EngineWiring::InitDevices() {
  const std::string ini = (state.AppDir / "tavo.ini").string();
  tq_set_cfgfile(ini.c_str());
  const int r = tq_init(0, kAppCode);
  if (r != 0) {
    state.logs.LogMessage(core::FormatText(DeviceInitErrorText(state), {r}), core::kLogError);
    return;
  }
  const int channels = std::min(tq_get_ch_num(), core::kMaxChannels);
  if (channels < 1) return;
  state.ChannelTable.ChannelCount = channels;
  const int boards = std::min(tq_get_bd_num(), core::kMaxBoards);
  if (boards < 1) return;

  // Library calls first; the table is written afterwards under its lock.
  std::vector<core::ABoardInfo> found(static_cast<std::size_t>(boards));
  int first = 0;
  for (int b = 0; b < boards; ++b) {
    core::ABoardInfo& board = found[b];
    if (tq_get_bd_param == nullptr || tq_get_bd_sernum == nullptr) break;
    char text[101] = {};
    if (tq_get_bd_param(b, TQ_BDPARAM_IPADDR, text) == 0) board.Name = CText(text, sizeof text);
    std::int32_t count = 0;
    if (tq_get_bd_param(b, TQ_BDPARAM_CHCOUNT, &count) == 0) board.ChanCount = count;
    char serial[101] = {};
    if (tq_get_bd_sernum(b, serial) == 0) board.Serial = CText(serial, sizeof serial);
    board.FirstChannel = first;
    first += board.ChanCount;
  }
  std::vector<std::int32_t> types(static_cast<std::size_t>(channels));
  for (int i = 0; i < channels; ++i) {
    std::int32_t type = 0;
    tq_get_ch_type(tq_open(i), &type);
    types[i] = type;
  }

  {
    std::lock_guard lock(state.ChannelTableLock);
    state.BoardTable.BoardCount = boards;
    for (int b = 0; b < boards; ++b)
      state.BoardTable.rows[b] = found[b];
  }
  const std::filesystem::path system = state.AppDir / core::kSystemFolder;
  core::LoadLineProperties(system / "linepro.ini", state.ChannelTable, state.ChannelTableLock);
  core::LoadBoardProperties(system / "devpro.ini", state.BoardTable, state.ChannelTableLock);

  const auto settings = state.SystemSettings.get();
  const auto texts = state.Texts.get();
  const core::DateTime now = std::chrono::system_clock::now();
  {
    std::lock_guard lock(state.ChannelTableLock);
    for (core::AChanInfo& ch : state.ChannelTable.rows)
      ch.Opened = false;
    for (int i = 0; i < channels; ++i) {
      core::AChanInfo ch;
      ch.LinePro = state.ChannelTable.rows[i].LinePro;
      ch.DevHandle = i;
      ch.ChanType = types[i];
      ch.Opened = true;
      ch.FirstDtmfTime = ch.FirstRingTime = ch.MakeCallTime = ch.OffHookTime = now;
      ch.RecStartTime = ch.RecStopTime = ch.KeyCtrl.LastKeyTime = ch.WPStopTime = now;
      ch.ChanFlagTime = now;
      ch.LineState = 2;
      ch.RecState = 1;
      ch.LineKey = "Line" + std::to_string(i + 1);
      ch.DisplayName = core::ChannelDisplayName(ch.LinePro, i, (*texts)[TextId::LogDevName]);
      const int own = ch.LinePro.RecordStartMode;
      ch.StartMode = own >= 0 && own <= 4 ? own : settings->RecInfo.RecControlMode;
      for (int b = 0; b < boards; ++b) {
        if (i >= found[b].FirstChannel && i < found[b].FirstChannel + found[b].ChanCount) {
          ch.BoardIndex = b;
          ch.BoardName = found[b].Name;
          break;
        }
      }
      state.ChannelTable.rows[i] = std::move(ch);
    }
  }
  state.LoadDevEnable();
  for (int b = 0; b < boards; ++b) {
    const auto board = state.CopyBoard(b);
    if (board && !board->DevEnable && tq_set_bd_param != nullptr) {
      const std::int32_t off = 0;
      tq_set_bd_param(b, TQ_BDPARAM_ENABLE, &off);
    }
  }
}

void EngineWiring::EnginePoll() {
  for (int n = 0; n < kEventsPerPoll; ++n) {
    tq_event event{};
    if (tq_get_event_async(&event) != 0) break;
    if (event.code == TQEV_NETDEV_CONNECTED || event.code == TQEV_NETDEV_DISCCONN)
      CallHook(OnBoardConnectionChanged, event.channel, event.code == TQEV_NETDEV_CONNECTED);
    char text[TQ_EVENT_TEXT_SIZE] = {};
    tq_translate_event(&event, text);
    state.logs.LogMessage(CText(text, sizeof text), core::kLogInformation);
  }
  const auto settings = state.SystemSettings.get();
  if (!settings->MsgServer.RunEnable && !settings->TcpMsgServer.RunEnable) return;
  for (int n = 0; n < kMessageEventsPerPoll; ++n) {
    msgsrv_event event{};
    if (msgsrv_get_event_async(&event) != 0) break;
    if (event.type == MSGSRV_EV_MESSAGE || event.type == MSGSRV_EV_TCP_DATA) {
      msgsrv_message message{};
      msgsrv_get_msg_data(&message);
    }
  }
}

std::vector<std::filesystem::path> EngineWiring::RecordFolders() {
  std::vector<std::filesystem::path> folders;
  {
    std::lock_guard lock(state.RecordDirsLock);
    for (const std::string& dir : state.RecordDirs)
      folders.emplace_back(dir);
  }
  return folders;
}

std::optional<int> EngineWiring::FreeRecordSpaceMB() {
  const int reserve = state.SystemSettings.get()->LackSpaceInfo.MinDiskSpace;
  std::vector<std::filesystem::path> folders = RecordFolders();
  if (folders.empty()) folders.push_back(state.DefaultDataDir);
  long long total = 0;
  for (const auto& folder : folders) {
    const auto space = platform::disk_space(folder);
    if (!space) return std::nullopt;
    total += std::max(0LL, static_cast<long long>(space->free_bytes / (1024 * 1024)) - reserve);
  }
  return static_cast<int>(std::min<long long>(total, INT32_MAX));
}

std::string EngineWiring::SelectRecordDir() {
  const int reserve = state.SystemSettings.get()->LackSpaceInfo.MinDiskSpace;
  auto free_mb = [](const std::filesystem::path& folder) -> long long {
    const auto space = platform::disk_space(folder);
    return space ? static_cast<long long>(space->free_bytes / (1024 * 1024)) : -1;
  };
  const std::vector<std::filesystem::path> folders = RecordFolders();
  if (folders.empty())
    return free_mb(state.DefaultDataDir) > reserve ? state.DefaultDataDir.string() : std::string();
  for (const auto& folder : folders) {
    if (free_mb(folder) >= reserve) return folder.string();
  }
  return {};
}

void EngineShutdown(core::CoreState& state, const EngineHooks& hooks) {
  CallHook(hooks.StopAllRecordings);
  state.logs.LogMessage((*state.Texts.get())[TextId::LogExitProgram], core::kLogAlert);
  state.SaveSettings();
  state.SaveDevEnable();
  CallHook(hooks.ReleaseDevices);
  CallHook(hooks.StopMessageServers);
}

}  // namespace kelvane::desktop
