/*
 * Tests the alarm rules as plain functions of their inputs, with no clock, sound or mail involved.
 * DecideAlarms is checked against a table of situations, MailAlarmHasCause against sets of flags,
 * and TickCounter by counting the calls until it fires.
 */
#include "core/alarms/alarm_decisions.h"

#include <gtest/gtest.h>

#include "core/alarms/tick_counter.h"

namespace kelvane::core {
namespace {

TEST(Alarms, DecisionTable) {
  struct Case {
    const char* what;
    AlarmInputs in;
    AlarmActions want;
  };
  AlarmInputs base;
  // Both checks are due and the buzzer is on, so a row stays quiet because of what it changes and
  // not because its tick has not come.
  base.space_due = base.line_due = true;
  base.by_buzzle = true;
  // Works on a copy of base, so one row's changes do not reach the next.
  auto with = [&base](auto change) {
    AlarmInputs in = base;
    change(in);
    return in;
  };
  // The rows also fix the order of precedence. A downed box wins over low space, and an offline
  // line silences the box but not the space warning. The limit itself is not low: 99 MB sounds,
  // 100 does not.
  const Case cases[] = {
      {"nothing wrong", base, {}},
      {"space low",
       with([](AlarmInputs& i) { i.free_space_mb = 99; }),
       {false, AlertSound::kSpaceLow}},
      {"space at the threshold", with([](AlarmInputs& i) { i.free_space_mb = 100; }), {}},
      {"space low, alert off",
       with([](AlarmInputs& i) {
         i.free_space_mb = 10;
         i.auto_alert = false;
       }),
       {}},
      {"space low, not the 40th tick",
       with([](AlarmInputs& i) {
         i.free_space_mb = 10;
         i.space_due = false;
       }),
       {}},
      {"box down",
       with([](AlarmInputs& i) {
         i.disconn_alarm = true;
         i.box_down = true;
       }),
       {false, AlertSound::kBoxDown}},
      {"box down and space low: the box sound",
       with([](AlarmInputs& i) {
         i.disconn_alarm = true;
         i.box_down = true;
         i.free_space_mb = 10;
       }),
       {false, AlertSound::kBoxDown}},
      {"box down without the buzzer",
       with([](AlarmInputs& i) {
         i.disconn_alarm = true;
         i.box_down = true;
         i.by_buzzle = false;
       }),
       {}},
      {"offline line beeps and keeps the box quiet",
       with([](AlarmInputs& i) {
         i.offline_alarm = i.line_offline = true;
         i.disconn_alarm = i.box_down = true;
       }),
       {true, AlertSound::kNone}},
      {"offline line beeps, low space still sounds",
       with([](AlarmInputs& i) {
         i.offline_alarm = i.line_offline = true;
         i.free_space_mb = 10;
       }),
       {true, AlertSound::kSpaceLow}},
      {"offline line without the buzzer",
       with([](AlarmInputs& i) {
         i.offline_alarm = i.line_offline = true;
         i.by_buzzle = false;
       }),
       {}},
      {"sound already playing",
       with([](AlarmInputs& i) {
         i.disconn_alarm = i.box_down = true;
         i.sound_playing = true;
       }),
       {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideAlarms(c.in), c.want) << c.what;
}

TEST(Alarms, MailAlarmNeedsTheFeatureTheWayAndACause) {
  // The flags are set by position and are all bool, so reordering the struct's fields would change
  // these rows without a compile error.
  MailAlarmInputs in{true, true, false, true, true, false};
  EXPECT_TRUE(MailAlarmHasCause(in));
  in.warn_by_mail_func = false;
  EXPECT_FALSE(MailAlarmHasCause(in));
  in = {true, true, false, false, true, false};
  EXPECT_FALSE(MailAlarmHasCause(in));
  in = {true, false, true, true, true, false};  // offline line, but only box alarms enabled
  EXPECT_FALSE(MailAlarmHasCause(in));
  in = {true, false, true, true, false, true};
  EXPECT_TRUE(MailAlarmHasCause(in));
}

TEST(Alarms, CountersFireAtTheirCount) {
  // Starts at 22 of 24, so the first alarm comes after two ticks. Later ones need the full 24,
  // which the 23 quiet calls below confirm.
  TickCounter line_pro(24, 22);
  EXPECT_FALSE(line_pro.Advance());
  EXPECT_TRUE(line_pro.Advance());  // the second tick, 10 s after start
  for (int i = 0; i < 23; ++i)
    EXPECT_FALSE(line_pro.Advance());
  EXPECT_TRUE(line_pro.Advance());
}

}  // namespace
}  // namespace kelvane::core
