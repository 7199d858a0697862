/*
 * Exercises the daily system, web and call-record logs in a temporary home folder, with a manual
 * clock set to 2026-03-14 09:30:05 local time so that file names and time stamps are exact. System
 * lines reach the shown_ callback during the logging call, while web lines wait in a queue until
 * DeliverQueuedLines runs. Tests read the files back through FileLines and change the level filter
 * or the record-log options through the settings_ snapshot that logs_ was given.
 */
#include "core/config/logs.h"

#include <ctime>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/config/home_folder.h"
#include "platform/clock.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

// Takes local calendar fields, as the expected names and stamps are local. tm counts years from
// 1900 and months from 0, so 2026-03-14 becomes tm_year 126 and tm_mon 2; a tm_isdst of -1 lets
// mktime work out daylight saving.
std::chrono::system_clock::time_point LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Splits at CRLF only and marks a last piece that lacks it, so a cut-off line fails an exact
// comparison: "a\r\nb" gives "a" and "b<no line end>".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class LogsTest : public ::testing::Test {
 protected:
  LogsTest()
      : clock_(0, LocalTime(2026, 3, 14, 9, 30, 5)),
        logs_(home_.path(), clock_, settings_, texts_) {
    // Must come before the first line is logged, because a line whose folder is missing is lost.
    CreateSystemFolders(home_.path());
    logs_.SetOnCoreLogLine([this](const std::string& line) { shown_.push_back(line); });
  }
  void SetLevel(int level) {
    settings_.update([level](Settings& s) { s.LogLevel = level; });
  }
  std::vector<std::string> FileLines(const std::string& name) { return Lines(home_.Read(name)); }

  TempHome home_;
  platform::ManualClock clock_;
  Snapshot<Settings> settings_;
  Snapshot<MessageTexts> texts_{MessageTexts::Defaults()};
  // Declared after the home folder, clock, settings and texts that its constructor takes; tests
  // change the clock and settings later and expect logs_ to follow.
  Logs logs_;
  std::vector<std::string> shown_;
};

TEST_F(LogsTest, LevelFilter) {
  struct Case {
    int filter;
    int level;
    bool logged;
  };
  // A line passes when the filter is not 0 and the level is at least the filter: filter 3 drops
  // levels 1 and 2 and keeps 3 and 4, while filter 0 drops everything.
  const Case cases[] = {
      {1, 1, true}, {1, 4, true},  {3, 1, false}, {3, 2, false}, {3, 3, true},
      {3, 4, true}, {0, 1, false}, {0, 4, false}, {4, 3, false}, {2, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "filter " << c.filter << " level " << c.level);
    SetLevel(c.filter);
    shown_.clear();
    // Without the removal, a file left by an earlier case would hide that this one wrote nothing.
    std::filesystem::remove(logs_.SystemLogPath("2026-03-14"));
    std::filesystem::remove(logs_.WebLogPath("2026-03-14"));
    logs_.LogMessage("system line", c.level);
    logs_.LogWebMessage("web line", c.level);
    // The system line has been shown by now; the web line joins it only here, which makes the two
    // expected below.
    logs_.DeliverQueuedLines();
    EXPECT_EQ(std::filesystem::exists(logs_.SystemLogPath("2026-03-14")), c.logged);
    EXPECT_EQ(std::filesystem::exists(logs_.WebLogPath("2026-03-14")), c.logged);
    EXPECT_EQ(shown_.size(), c.logged ? 2u : 0u);
  }
}

TEST_F(LogsTest, LineFormatsAndLevelNames) {
  logs_.LogMessage("[通道1] 摘机", kLogAlert);
  // Tab, CR and LF each become one blank, so the CRLF leaves two.
  logs_.LogMessage("bad\tline\r\nsplit", kLogError);
  // A level without a name leaves the place before the tab empty, but the line is still written.
  logs_.LogMessage("odd level", 7);
  EXPECT_EQ(FileLines("Logs/2026-03-14 Logs.txt"),
            (std::vector<std::string>{"09:30:05 提醒\t[通道1] 摘机",
                                      "09:30:05 错误\tbad line  split", "09:30:05 \todd level"}));
  EXPECT_EQ(shown_.front(), " 09:30:05    [通道1] 摘机");
}

TEST_F(LogsTest, WebLinesReachTheWindowOnlyThroughTheQueueInOrder) {
  std::thread web([this] {
    logs_.LogWebMessage("first", kLogInformation);
    logs_.LogWebMessage("second", kLogInformation);
  });
  web.join();
  // The thread has been joined, so an empty list means the lines are queued and not merely late.
  EXPECT_TRUE(shown_.empty());
  logs_.DeliverQueuedLines();
  EXPECT_EQ(shown_, (std::vector<std::string>{" 09:30:05    first", " 09:30:05    second"}));
  EXPECT_EQ(FileLines("Logs/2026-03-14 WebLogs.txt").size(), 2u);
}

TEST_F(LogsTest, MidnightStartsANewFileAndADeletedFileIsCreatedAgain) {
  clock_.set_now(LocalTime(2026, 3, 14, 23, 59, 59));
  logs_.LogMessage("before", kLogInformation);
  clock_.set_now(LocalTime(2026, 3, 15, 0, 0, 0));
  logs_.LogMessage("after", kLogInformation);
  EXPECT_EQ(FileLines("Logs/2026-03-14 Logs.txt"),
            (std::vector<std::string>{"23:59:59 消息\tbefore"}));
  EXPECT_EQ(FileLines("Logs/2026-03-15 Logs.txt"),
            (std::vector<std::string>{"00:00:00 消息\tafter"}));
  // The next line has to land in a new file, not in a handle still open on the removed one.
  std::filesystem::remove(home_.path() / "Logs/2026-03-15 Logs.txt");
  logs_.LogMessage("again", kLogInformation);
  EXPECT_EQ(FileLines("Logs/2026-03-15 Logs.txt"),
            (std::vector<std::string>{"00:00:00 消息\tagain"}));
}

TEST_F(LogsTest, ConcurrentWritersKeepEveryLineWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i)
        logs_.LogWebMessage("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                std::string(100, 'x'),
                            kLogInformation);
    });
  }
  for (auto& th : threads)
    th.join();
  const auto lines = FileLines("Logs/2026-03-14 WebLogs.txt");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "09:30:05 消息\tthread %d line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++);  // each thread's lines in its own order
    // A line that runs on after its 100 x characters would hold text from another writer.
    EXPECT_EQ(line.size(), line.find(std::string(100, 'x')) + 100) << line;
  }
  logs_.DeliverQueuedLines();
  EXPECT_EQ(shown_.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST_F(LogsTest, RecordLogHeaderOnlyWhenCreatedAndFieldsStayOnOneLine) {
  ACallLogInfo r;
  r.Chan = 3;
  r.CallType = call_type::kOutgoing;
  r.StartDate = "2026-03-14";
  r.StartTime = "09:29:00";
  // Commas and line breaks inside a field turn into blanks, so "8001,2" is written as "8001 2" and
  // the columns stay aligned.
  r.CallerID = "8001,2";
  r.DTMF = "12\r\n3";
  r.Rings = 2;
  r.RingSecs = 7;
  r.DuringTime = "00:01:05";
  r.WaveFilePath = "20260314/3_20260314_092900_O.wav";
  r.SeqID = "S-260314092900-0001";
  r.LineID = "Front, desk";
  r.AgentID = "A7";
  r.AgentName = "Sales, North";
  logs_.WriteRecordLog(r);
  logs_.WriteRecordLog(r);
  const auto lines = FileLines("RecLogs/2026-03-14 RecLogs.csv");
  // One header and two records: the second write finds the file and adds no header.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Logs::kRecordLogHeader);
  EXPECT_EQ(lines[1],
            "3,1,2026-03-14,09:29:00,8001 2,12  3,2,7,00:01:05,20260314/3_20260314_092900_O.wav,"
            "S-260314092900-0001,Front  desk,A7,Sales  North");
  EXPECT_EQ(lines[2], lines[1]);

  // The changed type leads to a .txt file, which is new and so starts with a header of its own.
  settings_.update([](Settings& s) { s.RecLog.FileType = 1; });
  logs_.WriteRecordLog(r);
  EXPECT_EQ(FileLines("RecLogs/2026-03-14 RecLogs.txt").front(), Logs::kRecordLogHeader);

  settings_.update([](Settings& s) { s.RecLog.Enable = false; });
  // A new day would need a new file, so its absence shows that nothing was written.
  clock_.set_now(LocalTime(2026, 3, 15, 8, 0, 0));
  logs_.WriteRecordLog(r);
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "RecLogs/2026-03-15 RecLogs.txt"));
}

TEST_F(LogsTest, NotExistNumbers) {
  // An empty number adds no line, so three calls leave two lines.
  logs_.AppendNotExistNumber("");
  logs_.AppendNotExistNumber("13800000000");
  logs_.AppendNotExistNumber("021\n5");
  EXPECT_EQ(FileLines("RecLogs/NotExistNums.txt"),
            (std::vector<std::string>{"13800000000", "021 5"}));
}

TEST_F(LogsTest, FileErrorsAreSwallowed) {
  std::filesystem::remove_all(home_.path() / "Logs");
  logs_.LogMessage("lost", kLogError);  // no folder: the line is lost, nothing throws
  EXPECT_EQ(shown_.size(), 1u);
}

}  // namespace
}  // namespace kelvane::core
