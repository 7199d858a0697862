/*
 * Turns the state seen on one tick into a beep and at most one sound, and tells whether an alarm
 * mail has cause; it keeps no state.
 */
#include "core/alarms/alarm_decisions.h"

namespace kelvane::core {

AlarmActions DecideAlarms(const AlarmInputs& in) {
  AlarmActions out;
  // Strictly below: 100 MB free at a threshold of 100 gives no alarm.
  const bool space_alarm = in.space_due && in.auto_alert && in.free_space_mb < in.space_thresh_mb;
  bool box_alarm = false;
  if (in.line_due) {
    if (in.offline_alarm && in.by_buzzle && in.line_offline)
      out.beep = true;
    else if (in.disconn_alarm && in.by_buzzle && in.box_down)
      box_alarm = true;
  }
  if ((space_alarm || box_alarm) && !in.sound_playing)
    out.sound = box_alarm ? AlertSound::kBoxDown : AlertSound::kSpaceLow;
  return out;
}

bool MailAlarmHasCause(const MailAlarmInputs& in) {
  if (!in.warn_by_mail_func || !(in.offline_alarm || in.disconn_alarm) || !in.by_mail) return false;
  return (in.offline_alarm && in.line_offline) || (in.disconn_alarm && in.box_down);
}

}  // namespace kelvane::core
