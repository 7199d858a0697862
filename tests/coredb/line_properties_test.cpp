/*
 * Checks how settings for lines and boards are read from ini files into the channel and board
 * tables. Each test sets the table counts by hand, points the loaders at a fresh temporary folder
 * and compares the resulting rows. One test leaves the folder empty to pin the defaults; the other
 * writes a few sections to pin which section fills which row.
 */
#include "core/db/line_properties.h"

#include <fstream>

#include <gtest/gtest.h>

#include "test_backends.h"

namespace kelvane::core::test {
namespace {

TEST(LinePropertiesTest, WithoutFilesEveryLineAndBoxHasTheDefaults) {
  TempDir dir;
  ChannelTableData channels;
  channels.ChannelCount = 3;
  BoardTableData boards;
  boards.BoardCount = 2;
  std::mutex lock;
  LoadLineProperties(dir.path() / "linepro.ini", channels, lock);
  LoadBoardProperties(dir.path() / "devpro.ini", boards, lock);
  for (int ch = 0; ch < 3; ++ch) {
    const ALineProInfo& p = channels.rows[ch].LinePro;
    EXPECT_EQ(p.RecordStartMode, core::start_mode::kGlobal);
    EXPECT_TRUE(p.RecordEnable && p.AGCEnable && p.DtmfEnable && p.AllDayEnable);
    EXPECT_FALSE(p.PolarityEnable || p.CallerIDNotifyEnable || p.TimeSec[0].Enable);
    EXPECT_EQ(p.MinRecfileLen, "00:00:03");
    // Three hours, 3 * 3600 seconds, is the limit when no usable MaxRecfileLen is given.
    EXPECT_EQ(p.MaxRecSeconds, 10800);
  }
  EXPECT_TRUE(boards.rows[0].BoardPro.AllDayEnable);
  EXPECT_TRUE(boards.rows[1].BoardPro.AllDayEnable);
  // Loading must not create the file it did not find.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "linepro.ini"));
}

TEST(LinePropertiesTest, ReadsEachChannelAndBoxFromItsOwnSection) {
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loader reads it. Sections count from 1 and rows from 0: [Line1] fills rows[0].
  std::ofstream(dir.path() / "linepro.ini")
      << "[Line1]\nLineName=前台\nAgentID=007\nRecordEnable=0\n24hoursEnable=0\n"
         "TimeSec2Enable=1\nTimeSec2From=08:00:00\nTimeSec2To=17:30:00\nMaxRecfileLen=01:30:00\n"
         "[Line2]\nRecordStartMode=9\nMaxRecfileLen=3h\nAuthCode=ab12\n"
         "[Line5]\nLineName=beyond the count\n";
  std::ofstream(dir.path() / "devpro.ini")
      << "[Board2]\n24hoursEnable=0\nTimeSec1Enable=1\nTimeSec1From=09:00:00\n";
  ChannelTableData channels;
  channels.ChannelCount = 4;
  BoardTableData boards;
  boards.BoardCount = 2;
  std::mutex lock;
  LoadLineProperties(dir.path() / "linepro.ini", channels, lock);
  LoadBoardProperties(dir.path() / "devpro.ini", boards, lock);

  const ALineProInfo& one = channels.rows[0].LinePro;
  EXPECT_EQ(one.LineName, "前台");
  EXPECT_EQ(one.AgentID, "007");
  EXPECT_FALSE(one.RecordEnable);
  EXPECT_FALSE(one.AllDayEnable);
  // TimeSec2 in the file is TimeSec[1] here.
  EXPECT_TRUE(one.TimeSec[1].Enable);
  EXPECT_EQ(one.TimeSec[1].From, "08:00:00");
  EXPECT_EQ(one.TimeSec[1].To, "17:30:00");
  // 01:30:00 is 3600 + 30 * 60 = 5400 seconds.
  EXPECT_EQ(one.MaxRecSeconds, 5400);

  const ALineProInfo& two = channels.rows[1].LinePro;
  EXPECT_EQ(two.RecordStartMode, 9);  // taken as read; the global mode applies later
  EXPECT_EQ(two.AuthCode, "ab12");
  EXPECT_EQ(two.MaxRecfileLen, "3h");
  EXPECT_EQ(two.MaxRecSeconds, 10800);  // not a time: the default limit

  EXPECT_EQ(channels.rows[4].LinePro.LineName, "");  // beyond ChannelCount
  EXPECT_TRUE(boards.rows[0].BoardPro.AllDayEnable);
  EXPECT_FALSE(boards.rows[1].BoardPro.AllDayEnable);
  EXPECT_TRUE(boards.rows[1].BoardPro.TimeSec[0].Enable);
  EXPECT_EQ(boards.rows[1].BoardPro.TimeSec[0].From, "09:00:00");
}

}  // namespace
}  // namespace kelvane::core::test
