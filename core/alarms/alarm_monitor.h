#pragma once

#include "core/alarms/tick_counter.h"

namespace kelvane::core {

class AlarmMail;
class SoundPlayer;
struct EngineContext;

// The alarms of the running recorder: the sounds and the beep for low
// recording space, an offline recording line and a box that is down, and
// the alarm mail. Runs on the ticking thread.
class AlarmMonitor {
 public:
  AlarmMonitor(EngineContext& ctx, SoundPlayer& sound, AlarmMail& mail);

  // The alarm step of each 50 ms tick; every 40th tick (2 s) an offline
  // line beeps, and a box down or low space plays its wave file from Voc
  // when no sound plays.
  void Tick();
  // The mail step of each 5 s tick; every 36th tick (3 min) the alarm mail
  // goes out when an alarm has cause and the mail is due.
  void SecondTick();

 private:
  void PlayAlertFile(const char* name);
  bool LineOfflineInRecordTime();
  bool BoxDownInWorkingTime();

  EngineContext& ctx_;
  SoundPlayer& sound_;
  AlarmMail& mail_;
  TickCounter space_counter_{40, 0};
  TickCounter line_counter_{40, 0};
  TickCounter mail_counter_{36, 0};
};

}  // namespace kelvane::core
