/*
 * Builds the recorder's parts around one EngineContext and drives them. The context refers to the
 * state, the device library and the call log store, so these must exist before the engine and the
 * other parts that take it. StartDevices brings up the boxes and StartServices the servers; Tick
 * and SecondTick then do the recurring work, and ShutDown ends it. Many of the other methods just
 * hand a command to the part or free function that carries it out.
 */
#include "core/recorder/recorder.h"

#include <algorithm>
#include <utility>

#include "core/accounts/users_table.h"
#include "core/alarms/alarm_mail.h"
#include "core/alarms/alarm_monitor.h"
#include "core/config/home_folder.h"
#include "core/config/settings_save.h"
#include "core/config/text_format.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_db_store.h"
#include "core/engine/device_startup.h"
#include "core/engine/engine.h"
#include "core/engine/engine_recording_control.h"
#include "core/engine/housekeeping.h"
#include "core/engine/line_name_pusher.h"
#include "core/engine/manual_recording.h"
#include "core/recorder/board_commands.h"
#include "core/recorder/disk_keeper.h"
#include "core/recorder/line_commands.h"
#include "core/recorder/live_readings.h"
#include "core/recorder/settings_commands.h"
#include "core/recorder/start_up_steps.h"
#include "core/seating/apply_seat_rows.h"
#include "core/seating/auto_seating.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

// Both reporters carry a copy of log, which refers to the state, so the state must outlive the
// store that gets them. The texts are fetched for each message, so newly published ones are picked
// up.
PendingCallsReport PendingReport(CoreState& state) {
  const auto log = [&state](TextId id, std::initializer_list<FormatArg> args, int level) {
    const auto texts = state.Texts.get();
    state.logs.LogMessage(FormatText((*texts)[id], args), level);
  };
  return {
      [log](int waiting) { log(TextId::LogCallRecordKept, {std::int64_t{waiting}}, kLogWarning); },
      [log](int stored, int waiting) {
        log(TextId::LogKeptRecordsStored, {std::int64_t{stored}, std::int64_t{waiting}},
            kLogInformation);
      }};
}

}  // namespace

// The database settings are read through callbacks and not copied here, so settings published
// later can take effect. Initialisers use members built earlier, such as *call_log_ and ctx_, so
// the order in which the members are declared matters.
Recorder::Recorder(CoreState& state, const platform::SecretBox& secrets, DeviceLibraries libraries,
                   const platform::Clock& clock, DiskSpaceProbe disk_space)
    : state_(state),
      secrets_(secrets),
      libraries_(std::move(libraries)),
      call_log_(std::make_unique<CallLogDb>(
          state.AppDir, [&state] { return state.SystemSettings.get()->DBInfo; }, secrets,
          [&state](int level, std::string_view text) { state.logs.LogMessage(text, level); })),
      store_(std::make_unique<CallLogDbStore>(*call_log_, PendingReport(state))),
      users_(std::make_unique<UsersTable>(
          state.AppDir, [&state] { return state.SystemSettings.get()->DBInfo; }, *call_log_,
          state.password_hash_iterations)),
      ctx_{state, *libraries_.device, *store_, clock, std::move(disk_space)},
      engine_(std::make_unique<Engine>(ctx_, *libraries_.message_server)),
      recording_(std::make_unique<EngineRecordingControl>(ctx_)),
      manual_(std::make_unique<ManualRecording>(state, *recording_, clock)),
      readings_(std::make_unique<LiveReadings>(state, *libraries_.live)),
      disk_(std::make_unique<DiskKeeper>(ctx_)),
      alarm_mail_(std::make_unique<AlarmMail>(state, clock)),
      alarms_(std::make_unique<AlarmMonitor>(ctx_, *libraries_.sound, *alarm_mail_)),
      line_names_(std::make_unique<LineNamePusher>(*libraries_.device)),
      seating_(std::make_unique<AutoSeating>(state)) {
  engine_->OnBoardConnectionChanged = [this](int board, bool connected) {
    SetBoardConnected(board, connected);
  };
  // The hook is looked up at each event, so it may be set after construction; an empty one is
  // skipped.
  engine_->OnChannelCallActivity = [this](int channel, bool started) {
    if (OnChannelCallActivity) OnChannelCallActivity(channel, started);
  };
  engine_->PlayStartSound = [this](const std::filesystem::path& path) {
    // A sound that plays is not interrupted.
    if (!libraries_.sound->Playing()) libraries_.sound->PlayFile(path);
  };
}

// Defaulted here, where the includes make the types held by the unique_ptr members complete, as
// their deletion requires.
Recorder::~Recorder() = default;

void Recorder::LoadSettings() {
  state_.LoadSettings();
}

void Recorder::StartDevices(std::string fallback_language) {
  // Kept because ApplyDeviceList may start the devices again with the same language.
  start_language_ = std::move(fallback_language);
  no_box_.store(InitDevices(ctx_, LoadDeviceProperties, start_language_) == DeviceStart::NoBox);
}

void Recorder::StartServices(std::string_view program_path) {
  LogStartLines(state_, program_path, ctx_.clock.now());
  ApplyFeatureSwitches(state_);
  if (StartWebServer) StartWebServer();
  LoadDefaultMailTemplate(state_);
  ApplyAppFuncType(state_);
  SetUpMessageServer(state_, ctx_.device);
  StartMessageServers(ctx_);
  const auto history = state_.SystemSettings.get()->AutoDelHisDataInfo;
  // Needs both switches on. The argument true sets this run apart from the one on the disk
  // keeper's tick, which passes false.
  if (history.AutoDelEnable && history.DelEnableAtBoot) AutoDeleteHistory(ctx_, true);
}

DeviceListApply Recorder::ApplyDeviceList() {
  if (state_.ChannelTable.ChannelCount.load() > 0) {
    // The running library keeps its boxes; their comments, the recorder's
    // own, are read again. The table no longer says which box the file
    // names, so the exit keeps no box enable flag.
    LoadDeviceComments(state_);
    state_.DeviceListChanged = true;
    return DeviceListApply::RestartNeeded;
  }
  // A library whose start failed keeps what it built until it is released,
  // and reads the file only at its start.
  ctx_.device.release();
  const DeviceStart started = InitDevices(ctx_, LoadDeviceProperties, start_language_);
  no_box_.store(started == DeviceStart::NoBox);
  if (started != DeviceStart::Running) {
    state_.DeviceListChanged = true;
    return DeviceListApply::StartFailed;
  }
  LogDeployedDevices(state_);
  ApplyAppFuncType(state_);
  // Unlike SetUpMessageServer in StartServices, this sends the channel count and codes without
  // initialising the message server again.
  SetMessageChannels(state_, ctx_.device);
  return DeviceListApply::Started;
}

bool Recorder::NoBoxConfigured() const {
  return no_box_.load();
}

void Recorder::ShutDown() {
  // The pusher uses the same device library as the engine, so it is stopped before the shutdown.
  line_names_->Stop();
  EngineShutdown(ctx_, StopWebServer);
}

void Recorder::StoreWaitingRecords() {
  // Ticks count only while records wait; the try comes on the tick that reaches the limit.
  if (store_->Waiting() == 0 || ++pending_ticks_ < pending_retry_ticks_) return;
  pending_ticks_ = 0;
  // With a first interval of 10 ticks and a cap of 60, say, tries that store nothing space out to
  // 20, 40, 60 and 60 again; a try that stores a record brings back 10.
  const bool stored = store_->StorePending() > 0;
  // A try can wait out the database's time-outs on this thread, so a
  // database that stays away is asked less and less often.
  pending_retry_ticks_ = stored || store_->Waiting() == 0
                             ? kPendingRetryTicks
                             : std::min(2 * pending_retry_ticks_, kPendingRetryMaxTicks);
}

void Recorder::Tick() {
  // A finished alarm mail reports on this thread.
  alarm_mail_->DeliverOutcome();
  engine_->EnginePoll();
  StoreWaitingRecords();
  // After the poll and the storing, so that lines they queue can go out in the same tick.
  state_.logs.DeliverQueuedLines();
  alarms_->Tick();
}

void Recorder::SecondTick() {
  disk_->SecondTick();
  PollBoardSerials(ctx_);
  // Advance stands first in the condition, so the counter runs on while DBLineProEnable is off.
  if (line_pro_counter_.Advance() && state_.SystemSettings.get()->DBLineProEnable)
    ReloadLineProperties();
  alarms_->SecondTick();
  if (seating_counter_.Advance()) seating_->Run(ctx_.clock.now());
}

std::optional<int> Recorder::FreeSpaceMB() const {
  return disk_->FreeSpaceMB();
}

std::optional<std::string> Recorder::RecordDir() const {
  return disk_->RecordDir();
}

bool Recorder::MaySessionEnd() {
  const auto settings = state_.SystemSettings.get();
  // Refuses only while local accounts are on, nobody is logged in and ClosePCWhenLogout is off.
  // The refusal leaves a balloon request behind for TakeBalloonRequest.
  if (settings->LocalAccount.Enable && !state_.LocalLoggedIn.load() &&
      !settings->LocalAccount.ClosePCWhenLogout) {
    balloon_requested_.store(true);
    return false;
  }
  return true;
}

bool Recorder::TakeBalloonRequest() {
  // Reads and clears in one step, so several refusals before a call give a single balloon.
  return balloon_requested_.exchange(false);
}

bool Recorder::StartManualRecording(int c) {
  return manual_->Start(c);
}

bool Recorder::StopRecording(int c) {
  return manual_->Stop(c);
}

void Recorder::SetBoardEnabled(int board, bool enable) {
  // The core:: prefix is needed: inside the class the member of the same name hides the free
  // function.
  core::SetBoardEnabled(ctx_, board, enable);
}

bool Recorder::SetBoardWeb(int board, bool enable) {
  return core::SetBoardWeb(ctx_, board, enable);
}

std::error_code Recorder::SetBoardWorkingTime(int board, const ABoardPro& pro) {
  return core::SetBoardWorkingTime(state_, board, pro);
}

std::error_code Recorder::SetBoardComment(int board, std::string_view comment) {
  return core::SetBoardComment(state_, board, comment);
}

void Recorder::SetBoardConnected(int board, bool connected) {
  state_.UpdateBoard(board, [connected](ABoardInfo& b) { b.Connected = connected; });
  // Called after the row is updated, so that a listener who reads the board finds the new value.
  if (OnBoardConnectionChanged) OnBoardConnectionChanged(board, connected);
}

int Recorder::StartListening(int c) {
  const auto ch = state_.CopyChannel(c);
  // A channel that cannot be copied is passed on as handle -1, and LiveControl's answer goes back
  // to the caller.
  return libraries_.live->StartListening(ch ? ch->DevHandle : -1);
}

void Recorder::StopListening() {
  libraries_.live->StopListening();
}

int Recorder::StartTalking(int c) {
  const auto ch = state_.CopyChannel(c);
  return libraries_.live->StartTalking(ch ? ch->DevHandle : -1);
}

void Recorder::StopTalking() {
  libraries_.live->StopTalking();
}

void Recorder::ReadVoiceLevels() {
  readings_->ReadVoiceLevels();
}

void Recorder::ReadBoxStatus() {
  readings_->ReadBoxStatus();
}

void Recorder::SetClientRecordState(int c, bool recording) {
  ctx_.device.set_client_channel_state(c, kClientStateRecording, recording ? 1 : 0);
}

void Recorder::UpdateLineProperties(int c, const ALineProInfo& line) {
  core::UpdateLineProperties(state_, ctx_.device, c, line);
}

void Recorder::ReloadLineProperties() {
  call_log_->LoadLineProTable(state_.ChannelTable, state_.ChannelTableLock);
}

void Recorder::ApplySettings(Settings settings) {
  core::ApplySettings(state_, std::move(settings));
}

// Saves in steps and stops at the first file error: mail template, backup flags, system.ini, then
// the running state. A failure at system.ini therefore leaves the new template on disk and the
// running settings as they were. Backup flags that could not be cleared do not stop the save; they
// are reported in the result.
Recorder::SettingsSaveResult Recorder::SaveSettings(SettingsWritePlan plan) {
  SettingsSaveResult result;
  if (plan.mail_template_changed) {
    result.error = WriteMailTemplate(state_.AppDir / kSystemFolder / kMailTemplateFile,
                                     plan.settings.MailTemplateLines);
    if (result.error) return result;
  }
  // In the database the settings name until now, and before the emptied date
  // is written: a date that stays means flags that stay.
  result.backup_flags_kept = !ClearBackupFlagsFirst(state_, *call_log_, plan);
  // system.ini holds protected passwords: a new file is private.
  platform::IniFile ini(state_.SystemIniPath(), 0600);
  result.error = WriteSettingsPlan(ini, secrets_, plan);
  if (result.error) return result;
  ApplySavedSettings(ctx_, *call_log_, plan, {SwitchWebServer, MoveWebServer});
  return result;
}

std::function<DbProbeResult()> Recorder::DatabaseProbe(DbSettings settings) const {
  // The function holds copies and no pointer to the recorder, so it does not depend on this object
  // when it runs later.
  return [app_dir = state_.AppDir, settings = std::move(settings), secrets = secrets_] {
    return ProbeDatabase(app_dir, settings, secrets);
  };
}

std::error_code Recorder::ApplySeatRows(std::span<const SeatRow> rows) {
  return core::ApplySeatRows(state_, rows);
}

void Recorder::AgentsChanged() {
  seating_->AgentsChanged();
}

int Recorder::LastAppliedSeating() const {
  return seating_->LastApplied();
}

std::future<LinePushOutcome> Recorder::PushLineNamesToDevices() {
  return line_names_->PushLineNamesToDevices(state_);
}

}  // namespace kelvane::core
