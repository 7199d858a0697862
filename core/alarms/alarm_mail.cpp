/*
 * Sends the alarm mail on a worker thread and brings its outcome back to be logged. SendAlarmMail
 * copies the settings and starts the worker, which leaves its result in outcome_ under
 * outcome_lock_; a later DeliverOutcome takes it out and writes the log. SendAlarmMail neither
 * checks whether a mail is due nor records the date, so its caller uses IsAlarmMailDue and
 * SaveLastMailDate for that. worker_ has no lock, so calls that start or join it must not overlap.
 */
#include "core/alarms/alarm_mail.h"

#include <charconv>
#include <ctime>
#include <exception>
#include <utility>

#include "core/config/time_texts.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

// system.ini holds protected passwords.
constexpr unsigned kSystemIniMode = 0600;

constexpr std::string_view kConnectFailedText = "连接邮件服务嚣失败: ";
constexpr std::string_view kSendFailedText = "在发送告警邮件过程中发生错误: ";
constexpr std::string_view kSentText = "告警邮件发送成功!";

// `count` decimal digits at `pos`.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int* value) {
  if (pos + count > text.size()) return false;
  const std::string_view part = text.substr(pos, count);
  for (char c : part)
    if (c < '0' || c > '9') return false;
  std::from_chars(part.data(), part.data() + part.size(), *value);
  return true;
}

}  // namespace

// Takes "YYYY-MM-DD", read as midnight, or "YYYY-MM-DD hh:mm:ss", both in local time. Any other
// length or separator gives null.
std::optional<std::chrono::system_clock::time_point> ParseLastMailDate(std::string_view text) {
  text = TrimText(text);
  std::tm tm{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day))
    return std::nullopt;
  if (text.size() > 10) {
    if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        !Digits(text, 11, 2, &hour) || !Digits(text, 14, 2, &minute) ||
        !Digits(text, 17, 2, &second))
      return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets the C library work out whether summer time applied at that date.
  tm.tm_isdst = -1;
  // For example, 2023-02-30 comes back as 2 March, so the day no longer agrees and the text is
  // refused.
  const std::time_t t = std::mktime(&tm);
  // mktime moves a day that the month lacks into the next month.
  if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month - 1)
    return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

bool IsAlarmMailDue(const Settings& settings, std::chrono::system_clock::time_point now) {
  const AWarnParams& w = settings.WarnParams;
  if (!settings.FuncControl.WarnByMailFunc) return false;
  if (!w.OfflineAlarmEnable && !w.DisconnAlarmEnable) return false;
  if (!w.ByMail) return false;
  // An empty or unreadable date counts as no mail sent yet.
  const auto last = ParseLastMailDate(w.LastMailDate);
  if (!last) return true;
  // The distance counts in both directions, so a stored date far in the future, as after the clock
  // was set back, does not hold up mails until then.
  const auto span = now > *last ? now - *last : *last - now;
  // Whole hours, rounded down: after 23 h 59 min the count is 23, and an interval of 24 is not yet
  // reached.
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(span).count();
  return hours >= w.MailInterval;
}

AlarmMail::AlarmMail(CoreState& state, const platform::Clock& clock)
    : state_(state), clock_(clock) {}

// The worker uses this object's members, so it must end first; this can wait for a mail still
// being sent.
AlarmMail::~AlarmMail() {
  Join();
}

// A mail already on its way keeps the timeouts it was started with.
void AlarmMail::SetTimeouts(int connect_ms, int total_ms) {
  connect_timeout_ms_ = connect_ms;
  total_timeout_ms_ = total_ms;
}

bool AlarmMail::IsAlarmMailDue() const {
  return core::IsAlarmMailDue(*state_.SystemSettings.get(), clock_.now());
}

// The settings in memory change first, so the interval counts from `when` even if writing the file
// fails; the error is returned. The text must stay in a form that ParseLastMailDate reads, or the
// next mail would be due at once.
std::error_code AlarmMail::SaveLastMailDate(std::chrono::system_clock::time_point when) {
  const std::string text = LocalDateText(when) + " " + LocalTimeText(when);
  state_.SystemSettings.update([&text](Settings& s) { s.WarnParams.LastMailDate = text; });
  platform::IniFile ini(state_.SystemIniPath(), kSystemIniMode);
  return ini.write_string("AlarmInfo", "LastMailDate", text);
}

bool AlarmMail::SendAlarmMail() {
  if (busy_.load()) return false;
  // The last worker may have finished without being joined, and assigning to a joinable
  // std::thread ends the program.
  Join();
  const auto settings = state_.SystemSettings.get();
  const AWarnParams& w = settings->WarnParams;
  SmtpAccount account;
  account.host = std::string(TrimText(w.SmtpServer));
  account.port = w.SmtpPort;
  account.user = std::string(TrimText(w.SmtpAccount));
  account.password = std::string(TrimText(w.SmtpPassword));
  account.connect_timeout_ms = connect_timeout_ms_;
  account.total_timeout_ms = total_timeout_ms_;
  MailContent mail;
  mail.to = std::string(TrimText(w.MailToAddress));
  mail.from = std::string(TrimText(w.MailFromAddress));
  mail.subject = std::string(TrimText(w.MailSubject));
  mail.body = w.MailContent;
  const auto now = clock_.now();

  busy_ = true;
  // The worker owns its copies of the account and the mail, so later changes to the settings do
  // not reach it.
  worker_ = std::thread([this, account = std::move(account), mail = std::move(mail), now] {
    SmtpOutcome outcome;
    try {
      outcome = SendMail(account, mail, now);
    } catch (const std::exception& e) {
      // An exception must not leave the thread, as that would end the program; it is logged as a
      // failed connection.
      outcome = {SmtpOutcome::Stage::kConnectFailed, e.what()};
    }
    {
      std::lock_guard lock(outcome_lock_);
      outcome_ = std::move(outcome);
    }
    outcome_ready_ = true;
    // Cleared last, so once busy_ is seen false the outcome is in place and a join is short.
    busy_ = false;
  });
  return true;
}

bool AlarmMail::DeliverOutcome() {
  if (!outcome_ready_.load()) return false;
  std::optional<SmtpOutcome> outcome;
  {
    std::lock_guard lock(outcome_lock_);
    outcome = std::exchange(outcome_, std::nullopt);
    outcome_ready_ = false;
  }
  // The worker may still be between its last two stores; it is then left for the next Join instead
  // of being waited for here.
  if (!busy_.load()) Join();
  if (!outcome) return false;
  switch (outcome->stage) {
    case SmtpOutcome::Stage::kSent:
      state_.logs.LogMessage(kSentText, kLogInformation);
      break;
    case SmtpOutcome::Stage::kConnectFailed:
      state_.logs.LogMessage(std::string(kConnectFailedText) + outcome->error, kLogError);
      break;
    case SmtpOutcome::Stage::kSendFailed:
      state_.logs.LogMessage(std::string(kSendFailedText) + outcome->error, kLogError);
      break;
  }
  return true;
}

void AlarmMail::Join() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace kelvane::core
