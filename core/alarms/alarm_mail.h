#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/alarms/smtp_client.h"
#include "core/config/settings.h"

namespace kelvane::platform {
class Clock;
}

namespace kelvane::core {

class CoreState;

// True when the alarm mail is offered, an alarm is enabled, mail is chosen,
// and either no mail was sent yet (LastMailDate empty or unreadable) or at
// least MailInterval whole hours lie between LastMailDate and `now`.
bool IsAlarmMailDue(const Settings& settings, std::chrono::system_clock::time_point now);

// LastMailDate's text "yyyy-mm-dd hh:nn:ss" (local time); a date alone means
// its midnight. Empty for anything else.
std::optional<std::chrono::system_clock::time_point> ParseLastMailDate(std::string_view text);

// The alarm mail. The SMTP exchange runs on a worker thread so that the
// timers that check the alarms never wait for it; its outcome is logged by
// DeliverOutcome on the user-interface thread.
class AlarmMail {
 public:
  AlarmMail(CoreState& state, const platform::Clock& clock);
  ~AlarmMail();  // waits for a send in progress (at most its total time-out)
  AlarmMail(const AlarmMail&) = delete;
  AlarmMail& operator=(const AlarmMail&) = delete;

  // Time-outs of later sends (tests shorten them).
  void SetTimeouts(int connect_ms, int total_ms);

  bool IsAlarmMailDue() const;
  // LastMailDate := `when` as "yyyy-mm-dd hh:nn:ss", in the settings and in
  // system.ini.
  std::error_code SaveLastMailDate(std::chrono::system_clock::time_point when);
  // Starts sending one mail with the saved [AlarmInfo] values and returns at
  // once; false (nothing started) while the previous mail is still going.
  bool SendAlarmMail();
  // Logs the outcome of a finished send; true when there was one. Cheap when
  // there is none: the engine's poll calls it on every tick.
  bool DeliverOutcome();
  bool Sending() const { return busy_.load(); }

 private:
  void Join();

  CoreState& state_;
  const platform::Clock& clock_;
  int connect_timeout_ms_ = 10000;
  int total_timeout_ms_ = 60000;
  std::thread worker_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> outcome_ready_{false};
  std::mutex outcome_lock_;
  std::optional<SmtpOutcome> outcome_;
};

}  // namespace kelvane::core
