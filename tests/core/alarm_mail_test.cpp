/*
 * Exercises the alarm mail from the due-time rule to the logged outcome, talking to real sockets
 * on the loopback address. The fixture gives each test a fresh home and settings; a test picks a
 * port, starts a send with SendAlarmMail and then polls DeliverOutcome, and the outcome arrives as
 * a log line collected in lines_. Due times run on a manual clock that moves only when a test sets
 * it, while waiting is bounded by the steady clock. The closing tests call the address parser, the
 * text builder and SendMail directly, without the fixture.
 */
#include "core/alarms/alarm_mail.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/alarms/smtp_client.h"
#include "core/config/time_texts.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "platform/tcp_socket.h"
#include "smtp_sink.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using namespace std::chrono_literals;
using testing::SmtpSink;
using testing::TempHome;

constexpr int kDeadlineMs = 10000;

// Local date, one space, local time: the form in which SaveLastMailDate writes LastMailDate, as
// the saved-date test compares the two.
std::string DateText(std::chrono::system_clock::time_point t) {
  return LocalDateText(t) + " " + LocalTimeText(t);
}

std::string Decode(std::string_view b64) {
  std::string joined;
  // Encoded text may be wrapped over several lines, so the line breaks go before decoding.
  // Undecodable input turns into a marker that shows up in the failed comparison.
  for (char c : b64)
    if (c != '\r' && c != '\n') joined += c;
  return platform::base64_decode(joined).value_or("<bad base64>");
}

class AlarmMailTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, so home_ exists before the key path and
  // the state folder are taken from it, and state_ before mail_.
  AlarmMailTest()
      : clock_(0, std::chrono::sys_days(std::chrono::year(2026) / 6 / 15) + 12h),
        secrets_(home_.path() / "key" / "secret.key"),
        state_(home_.path() / "home", secrets_, clock_),
        mail_(state_, clock_) {
    EXPECT_FALSE(state_.InitGlobals());
    state_.logs.SetOnCoreLogLine([this](const std::string& line) { lines_.push_back(line); });
    // Padding, line breaks and Bcc text are planted in these values on purpose; the delivery test
    // checks what is left of them on the wire.
    state_.SystemSettings.update([](Settings& s) {
      s.FuncControl.WarnByMailFunc = true;
      s.WarnParams.OfflineAlarmEnable = true;
      s.WarnParams.ByMail = true;
      s.WarnParams.SmtpServer = " 127.0.0.1 ";
      s.WarnParams.SmtpAccount = " rec ";
      s.WarnParams.SmtpPassword = " pw:1 ";
      s.WarnParams.MailFromAddress = "recorder@example.com\r\nBcc: x@example.com";
      s.WarnParams.MailToAddress = "ops@example.com; Duty <duty@example.com>";
      s.WarnParams.MailSubject = " 线路告警\r\nBcc: evil@example.com ";
      s.WarnParams.MailContent = "Line 3 offline.\r\n.\r\nEnd";
    });
    // Both timeouts together stay under kDeadlineMs, so a stalled send should end as a logged
    // outcome before the poll loop gives up.
    mail_.SetTimeouts(2000, 3000);
  }

  void UsePort(int port) {
    state_.SystemSettings.update([port](Settings& s) { s.WarnParams.SmtpPort = port; });
  }

  // Polls as the engine's timer does until an outcome is logged.
  bool PollUntilDelivered(int* polls) {
    // The manual clock stands still here, so the limit has to come from the steady clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (std::chrono::steady_clock::now() < deadline) {
      // Counted before the call, so the poll that delivers is included: a result above 1 proves
      // that an earlier poll returned empty-handed.
      ++*polls;
      if (mail_.DeliverOutcome()) return true;
      std::this_thread::yield();
    }
    return false;
  }

  TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
  AlarmMail mail_;
  std::vector<std::string> lines_;
};

TEST_F(AlarmMailTest, DueAfterTheIntervalAndOnlyWhenEnabled) {
  const auto now = clock_.now();
  struct Case {
    std::string last;
    std::function<void(Settings&)> change;
    bool due;
  };
  // A last date that is empty, unreadable or not in the calendar counts as due. With the default
  // interval 3 h 59 min is too early and exactly 4 h is due; an interval of 0 makes a mail of 30
  // minutes ago due again. One of the two alarm kinds is enough, but the mail switches must both
  // be on.
  const Case cases[] = {
      {"", {}, true},
      {"not a date", {}, true},
      {"2026-02-30 10:00:00", {}, true},
      {DateText(now - 3h - 59min), {}, false},
      {DateText(now - 4h), {}, true},
      {DateText(now - 30min), [](Settings& s) { s.WarnParams.MailInterval = 0; }, true},
      {"", [](Settings& s) { s.WarnParams.ByMail = false; }, false},
      {"", [](Settings& s) { s.FuncControl.WarnByMailFunc = false; }, false},
      {"", [](Settings& s) { s.WarnParams.OfflineAlarmEnable = false; }, false},
      {"",
       [](Settings& s) {
         s.WarnParams.OfflineAlarmEnable = false;
         s.WarnParams.DisconnAlarmEnable = true;
       },
       true},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, so nothing carries over to the next one.
    Settings settings = *state_.SystemSettings.get();
    settings.WarnParams.LastMailDate = c.last;
    if (c.change) c.change(settings);
    EXPECT_EQ(IsAlarmMailDue(settings, now), c.due) << "last mail '" << c.last << "'";
  }
}

TEST_F(AlarmMailTest, SavedDateStopsFurtherMailUntilTheIntervalHasPassed) {
  EXPECT_TRUE(mail_.IsAlarmMailDue());
  ASSERT_FALSE(mail_.SaveLastMailDate(clock_.now()));
  EXPECT_EQ(platform::IniFile(state_.SystemIniPath()).read_string("AlarmInfo", "LastMailDate"),
            DateText(clock_.now()));
  EXPECT_FALSE(mail_.IsAlarmMailDue());
  // Four hours less a second is still too early; the next step adds that second, and exactly four
  // hours is due.
  clock_.set_now(clock_.now() + 4h - 1s);
  EXPECT_FALSE(mail_.IsAlarmMailDue());
  clock_.set_now(clock_.now() + 1s);
  EXPECT_TRUE(mail_.IsAlarmMailDue());
}

TEST_F(AlarmMailTest, MailReachesTheServerWithoutInjectedHeaders) {
  SmtpSink sink;
  ASSERT_NE(sink.port(), 0);
  UsePort(sink.port());
  ASSERT_TRUE(mail_.SendAlarmMail());
  int polls = 0;
  ASSERT_TRUE(PollUntilDelivered(&polls));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("告警邮件发送成功!"), std::string::npos) << lines_[0];

  auto got = sink.WaitMail(kDeadlineMs);
  ASSERT_TRUE(got);
  // The length is given because the text starts with a zero byte, which would end a plain literal:
  // 1 + 3 + 1 + 4 = 9 bytes.
  EXPECT_EQ(got->auth, std::string("\0rec\0pw:1", 9));  // trimmed
  // Removing the line break leaves the Bcc text as part of the address, where it can't start a
  // header of its own.
  EXPECT_EQ(got->from, "<recorder@example.comBcc: x@example.com>");
  EXPECT_EQ(got->rcpt, (std::vector<std::string>{"<ops@example.com>", "<duty@example.com>"}));

  const std::string& data = got->data;
  const std::size_t body_start = data.find("\r\n\r\n");
  ASSERT_NE(body_start, std::string::npos);
  // The 2 keeps the line end of the last header, so a search for a complete header line also works
  // there.
  const std::string headers = data.substr(0, body_start + 2);
  EXPECT_EQ(headers.find("\r\nBcc"), std::string::npos) << headers;
  EXPECT_NE(headers.find("To: ops@example.com, duty@example.com\r\n"), std::string::npos);
  const std::size_t subject = headers.find("Subject: =?UTF-8?B?");
  ASSERT_NE(subject, std::string::npos) << headers;
  // 19 is the length of the prefix searched for above: 9 characters up to the encoded word and 10
  // that open it.
  const std::size_t word_end = headers.find("?=", subject + 19);
  EXPECT_EQ(Decode(headers.substr(subject + 19, word_end - subject - 19)),
            "线路告警Bcc: evil@example.com");
  // A line holding a single dot ends a message in SMTP; encoded as base64 it comes through as
  // ordinary content.
  EXPECT_EQ(Decode(data.substr(body_start + 4)), "Line 3 offline.\r\n.\r\nEnd");
}

TEST_F(AlarmMailTest, RefusedRecipientsAreASendError) {
  // The connection succeeds and only the recipients are refused, so the log must show the sending
  // error and not the connection error.
  SmtpSink sink(/*reject_recipients=*/true);
  UsePort(sink.port());
  ASSERT_TRUE(mail_.SendAlarmMail());
  int polls = 0;
  ASSERT_TRUE(PollUntilDelivered(&polls));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("在发送告警邮件过程中发生错误: "), std::string::npos) << lines_[0];
}

TEST_F(AlarmMailTest, ClosedPortLogsOneErrorAndNeverBlocksThePoll) {
  std::uint16_t closed_port;
  {
    platform::TcpListener probe;
    // Port 0 lets the system choose a free port. Once the probe leaves its scope nothing listens
    // there, and a connection to it fails.
    ASSERT_FALSE(probe.listen({0x7f000001, 0}));
    closed_port = probe.local_endpoint().port;
  }
  UsePort(closed_port);
  ASSERT_TRUE(mail_.SendAlarmMail());
  int polls = 0;
  ASSERT_TRUE(PollUntilDelivered(&polls));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("连接邮件服务嚣失败: "), std::string::npos) << lines_[0];
  const std::string log = home_.Read("home/Logs/" + LocalDateText(clock_.now()) + " Logs.txt");
  EXPECT_NE(log.find(state_.Texts.get()->operator[](TextId::LogError)), std::string::npos) << log;
  EXPECT_EQ(log.find("pw:1"), std::string::npos);
  // An outcome is handed out once; with no new send there is nothing more to deliver.
  EXPECT_FALSE(mail_.DeliverOutcome());
}

TEST_F(AlarmMailTest, SilentServerTimesOutWhileThePollGoesOn) {
  platform::TcpListener silent;  // accepts into its backlog, never greets
  ASSERT_FALSE(silent.listen({0x7f000001, 0}));
  UsePort(silent.local_endpoint().port);
  mail_.SetTimeouts(300, 300);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(mail_.SendAlarmMail());
  EXPECT_TRUE(mail_.Sending());
  EXPECT_FALSE(mail_.SendAlarmMail());  // one mail at a time
  int polls = 0;
  ASSERT_TRUE(PollUntilDelivered(&polls));
  // The first poll came back without waiting for the server's timeout.
  EXPECT_GT(polls, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("连接邮件服务嚣失败: "), std::string::npos) << lines_[0];
}

TEST(SmtpClient, AddressListsAndControlCharacters) {
  // Commas and semicolons both separate, empty entries are skipped, and of a named entry only the
  // address between the angle brackets is kept.
  EXPECT_EQ(ParseAddressList(" a@x.org ,Bob <b@y.org>;; c@z.org\r\n"),
            (std::vector<std::string>{"a@x.org", "b@y.org", "c@z.org"}));
  EXPECT_TRUE(ParseAddressList(" ; ").empty());
  EXPECT_EQ(StripControls("a\r\nb\tc"), "abc");

  MailContent mail{"me@x.org", "you@y.org", "Plain subject", ""};
  const std::string text =
      BuildMailText(mail, std::chrono::sys_days(std::chrono::year(2026) / 1 / 2));
  // The date is written in UTC with its weekday, and a plain ASCII subject stays unencoded.
  EXPECT_NE(text.find("Date: Fri, 02 Jan 2026 00:00:00 +0000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Subject: Plain subject\r\n"), std::string::npos);
}

TEST(SmtpClient, NoRecipientIsASendFailure) {
  // The recipient text yields no address. The result is a send failure although the test starts no
  // server on this port.
  SmtpAccount account{"127.0.0.1", 1, "", "", 200, 200};
  const SmtpOutcome out =
      SendMail(account, MailContent{"me@x.org", " ; ", "s", "b"}, std::chrono::system_clock::now());
  EXPECT_EQ(out.stage, SmtpOutcome::Stage::kSendFailed);
}

}  // namespace
}  // namespace kelvane::core
