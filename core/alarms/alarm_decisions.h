#pragma once

namespace kelvane::core {

// What the alarm step of the 50 ms tick sees.
struct AlarmInputs {
  bool space_due = false;  // the space-alarm counter fired on this tick
  bool line_due = false;   // the line/box alarm counter fired on this tick
  bool auto_alert = true;  // [LackSpaceInfo] AutoAlertEnable
  int space_thresh_mb = 100;
  int free_space_mb = 10000;
  bool offline_alarm = false;  // [AlarmInfo] OfflineAlarmEnable
  bool disconn_alarm = false;  // [AlarmInfo] DisconnAlarmEnable
  bool by_buzzle = false;      // [AlarmInfo] ByBuzzle
  bool line_offline = false;   // a recording line is offline in its record time
  bool box_down = false;       // an enabled box is down in its working time
  bool sound_playing = false;  // the wave library still plays
};

enum class AlertSound { kNone, kBoxDown, kSpaceLow };

struct AlarmActions {
  bool beep = false;
  AlertSound sound = AlertSound::kNone;
  bool operator==(const AlarmActions&) const = default;
};

// The alarms of one tick: an offline line beeps and keeps the box alarm
// quiet on that tick; a box alarm's sound wins over the low-space sound; no
// sound starts while one still plays.
AlarmActions DecideAlarms(const AlarmInputs& in);

// Whether the mail alarm has cause to send (before its interval is checked).
struct MailAlarmInputs {
  bool warn_by_mail_func = false;  // [FuncControl] WarnByMailFunc
  bool offline_alarm = false;
  bool disconn_alarm = false;
  bool by_mail = false;
  bool line_offline = false;
  bool box_down = false;
};
bool MailAlarmHasCause(const MailAlarmInputs& in);

}  // namespace kelvane::core
