/*
 * Checks the log files that the logger writes: the line layout, the level filter, the daily file
 * name and the length limit. A manual clock fixes the date where the name or the timestamp is
 * compared. Each test points its logger at a temporary folder with configure and reads the result
 * back from disk.
 */
#include "base/lib_logger.h"

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "temp_dir.h"

namespace kelvane::tavolink {
namespace {

using testing_support::read_file;
using testing_support::read_logs;
using testing_support::TempDir;

// Builds the time in the local zone, because the logger prints local time. std::tm counts years
// from 1900 and months from 0, so March 2026 is stored as 126 and 2.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute,
                                                 int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies.
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(TavoLibLogger, LinesCarryDateTimeAndLevelAndRespectTheLevel) {
  TempDir dir;
  platform::ManualClock clock(0, local_time(2026, 3, 7, 9, 5, 2));
  lib_logger logger(&clock);
  logger.configure(dir.path(), kLogWarn);

  logger.log(kLogWarn, "dev%d: fsk callerid checksum failed", 4);
  // Debug is less urgent than the configured warn level, so this line must not reach the file.
  logger.log(kLogDebug, "board%d send pc command fail!\n", 1);
  // The logger adds its own newline and keeps the one in the message, hence the empty line at the
  // end of the expected text.
  logger.write(kLogAlert, "pc cmd buf is full!\n");

  EXPECT_EQ(read_file(dir / "tavolink_20260307.log"),
            "2026-03-07 09:05:02 [warn] dev4: fsk callerid checksum failed\n"
            "2026-03-07 09:05:02 [alert] pc cmd buf is full!\n\n");
}

TEST(TavoLibLogger, EachDayHasItsOwnFile) {
  TempDir dir;
  platform::ManualClock clock(0, local_time(2026, 12, 31, 23, 59, 59));
  lib_logger logger(&clock);
  logger.configure(dir.path(), kLogInfo);
  logger.write(kLogInfo, "before");
  // Two seconds later but past midnight: the same logger must switch files without another
  // configure.
  clock.set_now(local_time(2027, 1, 1, 0, 0, 1));
  logger.write(kLogInfo, "after");

  EXPECT_EQ(read_file(dir / "tavolink_20261231.log"), "2026-12-31 23:59:59 [info] before\n");
  EXPECT_EQ(read_file(dir / "tavolink_20270101.log"), "2027-01-01 00:00:01 [info] after\n");
}

TEST(TavoLibLogger, LongMessagesAreCutTo255Characters) {
  TempDir dir;
  lib_logger logger;
  logger.configure(dir.path(), kLogDebug);
  // Two-byte characters: the cut counts characters and never splits one.
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "\xC3\xA9";
  // The text has 300 characters in 600 bytes; 255 characters, or 510 bytes, must remain.
  logger.log(kLogDebug, "%s", text.c_str());
  const std::string line = read_logs(dir.path());
  const std::string expected_tail = " [debug] " + text.substr(0, 255 * 2) + "\n";
  // Only the tail is compared, as the real clock makes the timestamp unknown. Without this check a
  // short line would make the subtraction below wrap around.
  ASSERT_GE(line.size(), expected_tail.size());
  EXPECT_EQ(line.substr(line.size() - expected_tail.size()), expected_tail);
}

TEST(TavoLibLogger, OffOrMissingFolderWritesNothing) {
  TempDir dir;
  lib_logger off;
  off.configure(dir.path(), kLogOff);
  // Off silences even the most urgent level.
  off.write(kLogEmerg, "not written");
  EXPECT_EQ(read_logs(dir.path()), "");

  lib_logger missing;
  missing.configure(dir / "LibLogs", kLogDebug);
  missing.write(kLogError, "lost");
  EXPECT_FALSE(std::filesystem::exists(dir / "LibLogs"));
}

// Levels count from 1 (emerg) to 8 (debug); a number past the end gets a fixed name.
TEST(TavoLibLogger, LevelNames) {
  EXPECT_STREQ(lib_logger::level_name(1), "emerg");
  EXPECT_STREQ(lib_logger::level_name(3), "crit");
  EXPECT_STREQ(lib_logger::level_name(8), "debug");
  EXPECT_STREQ(lib_logger::level_name(9), "unknown");
}

}  // namespace
}  // namespace kelvane::tavolink
