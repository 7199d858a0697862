/*
 * Creates the recording core's objects and fills the hooks through which the desktop drives them.
 * The constructor builds the objects in order of dependence, routes the engine's notifications to
 * the callbacks of EngineWiring, and binds hooks to core routines or library calls. Later,
 * EnginePoll delivers mail outcomes and runs the engine, and EngineShutdown winds the core down
 * through the hooks it is given. Most lambdas capture this, so the object must outlive the calls
 * made through them.
 */
#include "engine_wiring.h"

#include <cstdint>

#include "core/alarms/alarm_mail.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_db_store.h"
#include "core/devices/mendro_link.h"
#include "core/devices/tavolink_device.h"
#include "core/devices/tone_beeper.h"
#include "core/engine/channel_tick.h"
#include "core/engine/device_startup.h"
#include "core/engine/engine.h"
#include "core/engine/engine_context.h"
#include "core/engine/housekeeping.h"
#include "core/state/core_state.h"
#include "dalvero.h"
#include "live_device.h"
#include "mendro.h"
#include "platform/audio.h"
#include "platform/clock.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

}  // namespace

EngineWiring::EngineWiring(core::CoreState& core_state, const platform::SecretBox& secrets)
    : state(core_state) {
  // DBInfo is read through a callback, so CallLogDb gets the settings current at the time it asks.
  CallLog = std::make_unique<core::CallLogDb>(
      state.AppDir, [this] { return state.SystemSettings.get()->DBInfo; }, secrets,
      [this](int level, std::string_view text) { state.logs.LogMessage(text, level); });
  device_ = std::make_unique<core::TavolinkDevice>();
  store_ = std::make_unique<core::CallLogDbStore>(*CallLog);
  // Built from device_ and store_, as engine_ is from context_ and link_, so each must exist by
  // then. The class declares these members in the same order, and destruction runs it backwards,
  // ending engine_ before what it was built from.
  context_ = std::make_unique<core::EngineContext>(
      core::EngineContext{state, *device_, *store_, platform::system_clock()});
  link_ = std::make_unique<core::MendroLink>();
  engine_ = std::make_unique<core::Engine>(*context_, *link_);
  // CallHook tests the callback when the event comes, so it may be set after construction and is
  // skipped while empty.
  engine_->OnBoardConnectionChanged = [this](int board, bool connected) {
    CallHook(OnBoardConnectionChanged, board, connected);
  };
  engine_->OnChannelCallActivity = [this](int channel, bool started) {
    CallHook(OnChannelCallActivity, channel, started);
  };
  engine_->PlayStartSound = [](const std::filesystem::path& path) {
    // A sound that plays is not interrupted.
    if (my_play_state() != 1) my_play_file_async(path.c_str(), 0);
  };
  cleaning_gate_ = std::make_unique<core::DiskCleaningGate>();
  beeper_ = std::make_unique<core::ToneBeeper>(platform::default_audio_backend());
  live_device_ = std::make_unique<TavolinkLiveDevice>();
  alarm_mail_ = std::make_unique<core::AlarmMail>(state, context_->clock);

  hooks.InitDevices = [this] { core::InitDevices(*context_, core::LoadDeviceProperties); };
  hooks.SetUpMessageServer = [this] {
    msgsrv_init(0);
    std::vector<std::string> codes;
    {
      // The codes are copied under the lock and passed on after its release, so the table is not
      // held during the library calls.
      std::lock_guard lock(state.ChannelTableLock);
      const int count = state.ChannelTable.ChannelCount.load();
      for (int i = 0; i < count; ++i)
        codes.push_back(state.ChannelTable.rows[i].LinePro.AuthCode);
    }
    msgsrv_set_chancount(static_cast<std::int32_t>(codes.size()), 1);
    for (std::size_t i = 0; i < codes.size(); ++i)
      msgsrv_set_authcode(static_cast<std::int32_t>(i), codes[i].c_str());
  };
  hooks.SetAuthCode = [](int channel, const std::string& code) {
    return msgsrv_set_authcode(static_cast<std::int32_t>(channel), code.c_str());
  };
  hooks.StartMessageServers = [this] { core::StartMessageServers(*context_); };
  hooks.AutoDeleteHistory = [this](bool at_boot) { core::AutoDeleteHistory(*context_, at_boot); };
  // Inside the lambda the name means the private method, not the hook.
  hooks.EnginePoll = [this] { EnginePoll(); };
  hooks.IsChannelInRecordTime = [this](int c) {
    return core::IsChannelInRecordTime(state, c, context_->clock.now());
  };
  hooks.IsBoardInTime = [this](int b) {
    return core::IsBoardInTime(state, b, context_->clock.now());
  };
  hooks.PlayState = [] { return my_play_state(); };
  hooks.PlayFile = [](const std::string& path) { return my_play_file_async(path.c_str(), 0); };
  hooks.Beep = [this] { beeper_->Beep(); };
  hooks.GetFreeRecordSpaceMB = [this] { return core::GetFreeRecordSpaceMB(*context_); };
  hooks.CleaningHeldBack = [this] {
    // Goes by the figure stored in state, while PassDone below gets a fresh measurement.
    return !cleaning_gate_->MayClean(state.FreeRecordSpaceMB.load());
  };
  hooks.SelectRecordDir = [this] { return core::SelectRecordDir(*context_); };
  hooks.DeleteOldestRecords = [this](int n) {
    int records = 0;
    // The core returns the files and fills records by reference; the hook gives the pair the other
    // way round, records first.
    const int files = core::DeleteOldestRecords(*context_, n, records);
    cleaning_gate_->PassDone(files, core::GetFreeRecordSpaceMB(*context_));
    return std::pair<int, int>(records, files);
  };
  hooks.BoardSerial = [this](int board) { return device_->board_serial(board); };
  hooks.LoadLineProTable = [this] {
    CallLog->LoadLineProTable(state.ChannelTable, state.ChannelTableLock);
  };
  hooks.IsAlarmMailDue = [this] { return alarm_mail_->IsAlarmMailDue(); };
  hooks.SaveLastMailDate = [this] { alarm_mail_->SaveLastMailDate(context_->clock.now()); };
  hooks.SendAlarmMail = [this] { alarm_mail_->SendAlarmMail(); };
  hooks.ShownCallColumnHeaders = [this] {
    std::vector<std::string> headers;
    const auto columns = state.CallColumnSet.get();
    for (const auto& column : columns->ShownColumns())
      headers.push_back(column.Header);
    return headers;
  };
  hooks.StopAllRecordings = [this] { core::StopAllRecordings(*context_); };
  hooks.ReleaseDevices = [this] { device_->release(); };
  hooks.StopMessageServers = [this] {
    device_->stop_udp_server(1);
    device_->stop_tcp_server(1);
    device_->release_message_server();
  };
}

// Defined here, where the classes the header only declares are complete, as unique_ptr needs to
// delete them.
EngineWiring::~EngineWiring() = default;

LiveDevice& EngineWiring::Live() {
  return *live_device_;
}

void EngineWiring::EnginePoll() {
  // A finished alarm mail reports on this thread.
  alarm_mail_->DeliverOutcome();
  engine_->EnginePoll();
}

// The log line and both saves run even when hooks are empty. As wired above, StopMessageServers
// still calls through device_ after ReleaseDevices, so the EngineWiring object must outlive this
// call.
void EngineShutdown(core::CoreState& state, const EngineHooks& hooks) {
  CallHook(hooks.StopAllRecordings);
  state.logs.LogMessage((*state.Texts.get())[TextId::LogExitProgram], core::kLogAlert);
  state.SaveSettings();
  state.SaveDevEnable();
  CallHook(hooks.ReleaseDevices);
  CallHook(hooks.StopMessageServers);
}

}  // namespace kelvane::desktop
