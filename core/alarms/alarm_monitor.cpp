/*
 * Turns the recorder's state into alarms on two timer paths. Tick gathers settings, free space and
 * device state into AlarmInputs, lets DecideAlarms choose, then beeps or plays a wave file.
 * SecondTick runs the slower mail path on its own counter and hands the send to AlarmMail. Both
 * paths share LineOfflineInRecordTime and BoxDownInWorkingTime, which read the tables under
 * ChannelTableLock and check the time schedules after releasing it.
 */
#include "core/alarms/alarm_monitor.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/alarms/alarm_decisions.h"
#include "core/alarms/alarm_mail.h"
#include "core/config/home_folder.h"
#include "core/config/text_format.h"
#include "core/devices/sound_player.h"
#include "core/engine/channel_tick.h"
#include "core/engine/engine_context.h"
#include "core/model/state_codes.h"
#include "core/state/core_state.h"

namespace kelvane::core {

AlarmMonitor::AlarmMonitor(EngineContext& ctx, SoundPlayer& sound, AlarmMail& mail)
    : ctx_(ctx), sound_(sound), mail_(mail) {}

void AlarmMonitor::Tick() {
  AlarmInputs in;
  in.space_due = space_counter_.Advance();
  in.line_due = line_counter_.Advance();
  // Both counters are advanced before this test, so that neither misses a tick when the other one
  // fires.
  if (!in.space_due && !in.line_due) return;
  const auto settings = ctx_.state.SystemSettings.get();
  in.auto_alert = settings->LackSpaceInfo.AutoAlertEnable;
  in.space_thresh_mb = settings->LackSpaceInfo.SpaceThreshToAlert;
  in.free_space_mb = ctx_.state.FreeRecordSpaceMB.load();
  in.offline_alarm = settings->WarnParams.OfflineAlarmEnable;
  in.disconn_alarm = settings->WarnParams.DisconnAlarmEnable;
  in.by_buzzle = settings->WarnParams.ByBuzzle;
  // The table scans take a lock, so they run only when buzzer alarms are on and the line counter
  // fired. An offline line wins over a box that is down: with both present box_down stays false
  // here, whereas SecondTick evaluates the two independently.
  if (in.line_due && in.by_buzzle) {
    in.line_offline = in.offline_alarm && LineOfflineInRecordTime();
    in.box_down = !in.line_offline && in.disconn_alarm && BoxDownInWorkingTime();
  }
  in.sound_playing = sound_.Playing();
  const AlarmActions actions = DecideAlarms(in);
  if (actions.beep) sound_.Beep();
  if (actions.sound == AlertSound::kBoxDown) PlayAlertFile("alert_dev_disconn.wav");
  if (actions.sound == AlertSound::kSpaceLow) PlayAlertFile("alert_recspace_full.wav");
}

void AlarmMonitor::PlayAlertFile(const char* name) {
  const std::filesystem::path file = ctx_.state.AppDir / kVocFolder / name;
  Logs& logs = ctx_.state.logs;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    logs.LogMessage(FormatText("Can't find alerting file %s", {file.string()}), kLogError);
    return;
  }
  if (sound_.PlayFile(file) != 0)
    logs.LogMessage(FormatText("Fail to play alerting file %s", {file.string()}), kLogError);
}

void AlarmMonitor::SecondTick() {
  if (!mail_counter_.Advance()) return;
  const auto settings = ctx_.state.SystemSettings.get();
  MailAlarmInputs in;
  in.warn_by_mail_func = settings->FuncControl.WarnByMailFunc;
  in.offline_alarm = settings->WarnParams.OfflineAlarmEnable;
  in.disconn_alarm = settings->WarnParams.DisconnAlarmEnable;
  in.by_mail = settings->WarnParams.ByMail;
  // The setting checks come first and spare the table scans when no mail could go out.
  if (!in.warn_by_mail_func || !in.by_mail || !(in.offline_alarm || in.disconn_alarm)) return;
  in.line_offline = in.offline_alarm && LineOfflineInRecordTime();
  in.box_down = in.disconn_alarm && BoxDownInWorkingTime();
  if (!MailAlarmHasCause(in) || !mail_.IsAlarmMailDue()) return;
  // The date is stored before the send, whose outcome arrives later from a worker thread. The next
  // check, 3 minutes on, therefore sees a fresh date and waits for the mail interval even when
  // this send fails.
  mail_.SaveLastMailDate(ctx_.clock.now());
  mail_.SendAlarmMail();
}

bool AlarmMonitor::LineOfflineInRecordTime() {
  CoreState& state = ctx_.state;
  std::vector<int> offline;
  {
    std::lock_guard lock(state.ChannelTableLock);
    const int count = state.ChannelTable.ChannelCount.load();
    for (int i = 0; i < count; ++i) {
      const AChanInfo& ch = state.ChannelTable.rows[i];
      if (ch.LinePro.RecordEnable && ch.LineState == line_state::kOffline) offline.push_back(i);
    }
  }
  const DateTime now = ctx_.clock.now();
  return std::any_of(offline.begin(), offline.end(),
                     [&](int c) { return IsChannelInRecordTime(state, c, now); });
}

bool AlarmMonitor::BoxDownInWorkingTime() {
  CoreState& state = ctx_.state;
  std::vector<int> down;
  {
    // BoardTable is read under ChannelTableLock too; no separate lock is taken for it.
    std::lock_guard lock(state.ChannelTableLock);
    const int count = state.BoardTable.BoardCount.load();
    for (int b = 0; b < count; ++b) {
      const ABoardInfo& board = state.BoardTable.rows[b];
      if (board.DevEnable && !board.Connected) down.push_back(b);
    }
  }
  const DateTime now = ctx_.clock.now();
  return std::any_of(down.begin(), down.end(), [&](int b) { return IsBoardInTime(state, b, now); });
}

}  // namespace kelvane::core
