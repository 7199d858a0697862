/*
 * Decides from plain input values which alarm sound, beep or mail is called for, leaving the
 * caller to act on it, and also counts ticks and words the free space.
 */
#include "alarms.h"

#include <charconv>

namespace kelvane::desktop {

AlarmActions DecideAlarms(const AlarmInputs& in) {
  AlarmActions out;
  const bool space_alarm = in.space_due && in.auto_alert && in.free_space_mb < in.space_thresh_mb;
  bool box_alarm = false;
  if (in.line_due) {
    // When the line and box alarms both apply, the beep wins and box_alarm stays false;
    // sound_playing mutes the sounds below but not the beep.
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

bool TickCounter::Advance() {
  // With fires_at_ 3 the calls give false, false, true, and the count starts again from 0.
  if (++value_ < fires_at_) return false;
  value_ = 0;
  return true;
}

std::string FreeSpaceText(std::string_view caption, std::uint64_t free_mb) {
  std::string text(caption);
  text += ' ';
  char buffer[32];
  // 1023 reads "1023 MB", 1536 reads "1.50 GB".
  if (free_mb < 1024) {
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, free_mb).ptr;
    text.append(buffer, end);
    text += " MB";
  } else {
    const double gb = static_cast<double>(free_mb) / 1024.0;
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, gb, std::chars_format::fixed, 2).ptr;
    text.append(buffer, end);
    text += " GB";
  }
  return text;
}

}  // namespace kelvane::desktop
