/*
 * Covers the columns of the call and monitor lists, from the stored layout to the text in a cell.
 * The ColumnSetsTest cases write a system.ini, let InitGlobals load it and read the sets that the
 * state publishes. The other tests call free functions that turn an ACallLogInfo into text,
 * images, alignment and sort order. Layouts refer to columns by id, while the rule functions take
 * the column's Name, which stays the same in every language.
 */
#include "core/config/column_sets.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/language_file.h"
#include "core/config/message_texts.h"
#include "core/state/core_state.h"
#include "core/views/call_cell_text.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

std::vector<int> ShownIds(std::span<const AColumnInfo> shown) {
  std::vector<int> ids;
  for (const AColumnInfo& c : shown)
    ids.push_back(c.Id);
  return ids;
}

class ColumnSetsTest : public ::testing::Test {
 protected:
  ColumnSetsTest()
      : secrets_(home_.path() / "key" / "secret.key"),
        state_(home_.path() / "home", secrets_, clock_) {}

  // Has to run before InitGlobals, which reads the file. The path lies below the "home" folder
  // that state_ is given as its root.
  void WriteIni(std::string_view text) { home_.Write("home/System/system.ini", text); }

  // The order of these members matters: secrets_ uses the path of home_, and state_ uses home_,
  // secrets_ and clock_, so each must be built before its users.
  TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
};

TEST_F(ColumnSetsTest, WithoutLayoutTheDefaultsAreShown) {
  // The result tests false on success, and a missing system.ini counts as success.
  ASSERT_FALSE(state_.InitGlobals());
  auto call = state_.CallColumnSet.get();
  EXPECT_EQ(ShownIds(call->ShownColumns()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(call->Shown[0].Name, "方向");
  // The direction column has a name but no header text; the same holds for column 13 below.
  EXPECT_EQ(call->Shown[0].Header, "");
  EXPECT_EQ(call->Shown[0].Width, 60);
  EXPECT_EQ(call->Shown[9].Name, "备注");
  EXPECT_EQ(call->Defined[12].Width, 150);
  EXPECT_EQ(call->Defined[13].Header, "");
  EXPECT_EQ(call->Defined[15].Header, "振铃次数");
  auto mon = state_.MonColumnSet.get();
  EXPECT_EQ(mon->ShownCount, 12);
  EXPECT_EQ(mon->Shown[2].Name, "座席工号");
  EXPECT_EQ(mon->Shown[11].Width, 120);
}

TEST_F(ColumnSetsTest, StoredLayoutSkipsRepeatsAndBadIdsAndCapsTheCount) {
  // Valid call ids are 0 to 15, so of 3, 3, 20 and 0 only 3 and 0 remain, in stored order. In the
  // monitor layout "x" is no number, which leaves 11 alone.
  WriteIni(
      "[CallColumnsInfo]\nTotalColumnsNum=4\nColumn1=3\nColumn1Width=111\nColumn2=3\n"
      "Column3=20\nColumn4=0\n"
      "[MonColumnsInfo]\nTotalColumnsNum=30\nColumn1=11\nColumn2=x\nColumn13=5\n");
  ASSERT_FALSE(state_.InitGlobals());
  auto call = state_.CallColumnSet.get();
  EXPECT_EQ(ShownIds(call->ShownColumns()), (std::vector<int>{3, 0}));
  EXPECT_EQ(call->Shown[0].Name, "坐席名称");
  EXPECT_EQ(call->Shown[0].Width, 111);
  EXPECT_EQ(call->Shown[1].Width, 60);  // no stored width: the defined one
  // 30 counts as 12, so Column13 is never read.
  EXPECT_EQ(ShownIds(state_.MonColumnSet.get()->ShownColumns()), (std::vector<int>{11}));
  EXPECT_TRUE(state_.IsMonColumnShown("备注"));
  EXPECT_FALSE(state_.IsMonColumnShown("振铃"));
}

TEST_F(ColumnSetsTest, LayoutWithoutUsableColumnsFallsBackToTheDefaultCount) {
  // -1 and 16 lie just outside the valid ids on either side, so nothing usable is left of the two
  // entries.
  WriteIni("[CallColumnsInfo]\nTotalColumnsNum=2\nColumn1=-1\nColumn2=16\n");
  ASSERT_FALSE(state_.InitGlobals());
  EXPECT_EQ(state_.CallColumnSet.get()->ShownCount, 10);
}

TEST_F(ColumnSetsTest, SavedLayoutLoadsBackAndIsPublished) {
  ASSERT_FALSE(state_.InitGlobals());
  // Edits a copy; the published set changes only through SaveMonColumns.
  AMonColumnsInfo mon = *state_.MonColumnSet.get();
  mon.Shown[0] = mon.Defined[4];
  mon.Shown[0].Width = 33;
  mon.Shown[1] = mon.Defined[1];
  mon.ShownCount = 2;
  ASSERT_FALSE(state_.SaveMonColumns(mon));
  EXPECT_TRUE(state_.IsMonColumnShown("振铃"));
  EXPECT_FALSE(state_.IsMonColumnShown("通道"));

  // Reads the file again instead of asking the state, which proves that the layout reached the
  // disk.
  const AMonColumnsInfo loaded = LoadMonColumns(platform::IniFile(state_.SystemIniPath()));
  EXPECT_EQ(ShownIds(loaded.ShownColumns()), (std::vector<int>{4, 1}));
  EXPECT_EQ(loaded.Shown[0].Width, 33);
}

TEST_F(ColumnSetsTest, LanguageSetsHeadersAndCaptionsButNeverNames) {
  // Column 13 is the lock flag, whose caption the language must leave alone, and column 1 is an
  // ordinary column for comparison.
  WriteIni("[CallColumnsInfo]\nTotalColumnsNum=2\nColumn1=13\nColumn2=1\n");
  home_.Write("lang/en.ini", "[common]\nCol.Channel=Channel\nCol.LockFlag=Lock\nMon.Rings=Rings\n");
  ASSERT_FALSE(state_.InitGlobals());
  TLanguageFile language;
  ASSERT_TRUE(language.SetFileName(home_.path() / "lang/en.ini"));
  state_.LoadLanguage(language);

  auto call = state_.CallColumnSet.get();
  EXPECT_EQ(call->Shown[0].Name, "锁定标志");
  EXPECT_EQ(call->Shown[0].Header, "Lock");
  EXPECT_EQ(call->Shown[0].Caption, "锁定标志");  // the lock column keeps its caption
  EXPECT_EQ(call->Shown[1].Header, "Channel");
  EXPECT_EQ(call->Shown[1].Caption, "Channel");
  EXPECT_EQ(call->Defined[2].Header, "");  // a key the file lacks gives ''
  auto mon = state_.MonColumnSet.get();
  EXPECT_EQ(mon->Shown[4].Caption, "Rings");
  EXPECT_EQ(mon->Shown[4].Name, "振铃");
  // The lookup goes by Name, so it still works after the captions have changed.
  EXPECT_TRUE(state_.IsMonColumnShown("振铃"));
}

TEST(CallCellText, EveryColumnOfARecord) {
  const MessageTexts texts = MessageTexts::Defaults();
  ACallLogInfo r;
  r.LineID = "Sales";
  r.Chan = 7;
  r.AgentID = "A12";
  r.AgentName = "Lin";
  r.StartDate = "2026-03-04";
  r.StartTime = "09:08:07";
  r.DuringTime = "00:01:30";
  r.CallerID = "5550100";
  r.CallerName = "Wu";
  r.DTMF = "123#";
  r.CallType = call_type::kOutgoing;
  r.Rings = 3;
  r.VIFlag = 1;
  r.BackUpFlag = 0;
  r.CNote = "note";
  r.SeqID = "260304090807-0001";
  r.RingSecs = 12;
  r.MaxScore = 10;
  r.TestScore = 7.5;
  r.TestGrade = 75.126;
  // The position in this list is the column id. Entry 13 is the lock text because VIFlag is 1, and
  // entry 14 is empty because BackUpFlag is 0.
  const std::vector<std::string> expected = {
      "呼出",     "7",    "Sales", "Lin", "2026-03-04",        "09:08:07", "5550100", "123#",
      "00:01:30", "note", "A12",   "Wu",  "260304090807-0001", "已锁",     "",        "3"};
  for (int id = 0; id < 16; ++id)
    EXPECT_EQ(CallCellText(id, r, texts), expected[id]) << id;
  EXPECT_EQ(CallCellText(16, r, texts), "");
  EXPECT_EQ(CallCellText(-1, r, texts), "");
  // Ring seconds and the score columns are reached by name, as the ids end at 15. Scores get two
  // rounded decimals, so 75.126 becomes 75.13%.
  EXPECT_EQ(CallCellTextByName("振铃秒数", r, texts), "12");
  EXPECT_EQ(CallCellTextByName("得分", r, texts), "7.50");
  EXPECT_EQ(CallCellTextByName("得分率", r, texts), "75.13%");
  EXPECT_EQ(CallCellTextByName("满分", r, texts), "10");
  EXPECT_EQ(CallCellTextByName("other", r, texts), "");

  // RingSecs is still 12 and TestScore still 7.5: zero rings and a zero maximum score alone are
  // enough to blank the cells that depend on them.
  r.Rings = 0;
  r.MaxScore = 0;
  r.BackUpFlag = 1;
  EXPECT_EQ(CallCellTextByName("振铃秒数", r, texts), "");
  EXPECT_EQ(CallCellTextByName("得分", r, texts), "");
  EXPECT_EQ(CallCellTextByName("得分率", r, texts), "");
  EXPECT_EQ(CallCellTextByName("满分", r, texts), "");
  EXPECT_EQ(CallCellText(14, r, texts), "已备份");
}

TEST(CallCellText, DirectionFollowsCallTypeAndLanguage) {
  MessageTexts texts = MessageTexts::Defaults();
  texts[TextId::ColCallMissed] = "Missed";
  // Type 3 and the undefined 9 both read as unknown, and "Missed" shows that the text comes from
  // the table passed in.
  const std::pair<int, std::string> cases[] = {{0, "呼入"}, {1, "呼出"},     {2, "Missed"},
                                               {3, "未知"}, {4, "呼出失败"}, {9, "未知"}};
  for (const auto& [type, text] : cases) {
    ACallLogInfo r;
    r.CallType = type;
    EXPECT_EQ(CallCellText(0, r, texts), text) << type;
  }
}

// The search page's list: the flags as pictures only, no count for a call that never rang.
TEST(CallListCells, TextAndImageOfEachRuleColumn) {
  const MessageTexts texts = MessageTexts::Defaults();
  struct Case {
    std::string_view name;
    int call_type, lock, backup, rings;
    const char* text;
    int image;
  };
  // An image of -1 means no picture. The flag columns give no text here, unlike CallCellText,
  // which spells the lock out. Missed and failed calls have direction images of their own.
  const Case cases[] = {
      {"方向", 0, 0, 0, 0, "呼入", 3},  {"方向", 1, 0, 0, 0, "呼出", 2},
      {"方向", 2, 0, 0, 0, "未接", 4},  {"方向", 4, 0, 0, 0, "呼出失败", 18},
      {"方向", 3, 0, 0, 0, "未知", 5},  {"锁定标志", 0, 1, 0, 0, "", 6},
      {"锁定标志", 0, 0, 1, 0, "", -1}, {"备份标志", 0, 0, 1, 0, "", 7},
      {"振铃次数", 0, 0, 0, 0, "", -1}, {"振铃次数", 0, 0, 0, 3, "3", -1},
  };
  for (const Case& c : cases) {
    ACallLogInfo r;
    r.CallType = c.call_type;
    r.VIFlag = c.lock;
    r.BackUpFlag = c.backup;
    r.Rings = c.rings;
    EXPECT_EQ(CallListText(c.name, r, texts), c.text) << c.name << " " << c.call_type;
    EXPECT_EQ(CallListImage(c.name, r), c.image) << c.name << " " << c.call_type;
  }
}

TEST(CallColumnRules, ImagesAlignmentAndSortMarks) {
  // The two flag headers use the same images as their cells in the list, and they are the ones
  // tested below to show no sort mark.
  EXPECT_EQ(CallColumnHeaderImage("锁定标志"), 6);
  EXPECT_EQ(CallColumnHeaderImage("备份标志"), 7);
  EXPECT_EQ(CallColumnHeaderImage("日期"), -1);
  for (const char* name : {"通道", "日期", "时间", "持续时间", "振铃次数", "振铃秒数"})
    EXPECT_EQ(CallColumnAlignment(name), ColumnAlignment::kCenter) << name;
  for (const char* name : {"得分", "满分", "得分率"})
    EXPECT_EQ(CallColumnAlignment(name), ColumnAlignment::kRight) << name;
  EXPECT_EQ(CallColumnAlignment("主叫"), ColumnAlignment::kLeft);
  EXPECT_FALSE(CallColumnShowsSortMark("锁定标志"));
  EXPECT_FALSE(CallColumnShowsSortMark("备份标志"));
  EXPECT_TRUE(CallColumnShowsSortMark("方向"));
}

// Fills only the fields that the sort cases compare. The channel also serves as the record's label
// in the expected orders.
ACallLogInfo Record(std::string date, std::string time, std::string caller, int chan,
                    double score) {
  ACallLogInfo r;
  r.StartDate = std::move(date);
  r.StartTime = std::move(time);
  r.CallerID = std::move(caller);
  r.Chan = chan;
  r.TestScore = score;
  return r;
}

std::vector<int> SortedChannels(std::vector<ACallLogInfo> records, std::string_view column,
                                bool ascending) {
  // A stable sort keeps records that compare equal in their input order, so each expected order is
  // unique.
  std::stable_sort(records.begin(), records.end(),
                   [&](const ACallLogInfo& a, const ACallLogInfo& b) {
                     // The direction is given to the comparison instead of reversing the sorted
                     // list. A negative result means that a comes first in the requested
                     // direction.
                     return CompareCallRecords(column, a, b, ascending) < 0;
                   });
  std::vector<int> chans;
  for (const auto& r : records)
    chans.push_back(r.Chan);
  return chans;
}

TEST(CallRecordComparators, SortByColumnInBothDirections) {
  // Compared byte by byte, "ABD" would come before "Abb" and "abc"; without case the order is Abb,
  // abc, ABD, or 3, 1, 2. The scores likewise tell numbers from text: 10 sorts last as a number
  // but would come first as text.
  const std::vector<ACallLogInfo> records = {
      Record("2026-01-02", "10:00:00", "abc", 1, 2.5),
      Record("2026-01-01", "23:00:00", "ABD", 2, 10),
      Record("2026-01-02", "09:00:00", "Abb", 3, 2.25),
  };
  struct Case {
    std::string_view column;
    bool ascending;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"日期", true, {2, 3, 1}},   // same date: the time decides
      {"日期", false, {1, 3, 2}},  // descending, time tie-break reversed too
      {"时间", true, {3, 1, 2}},  {"主叫", true, {3, 1, 2}},  // case does not count
      {"通道", false, {3, 2, 1}}, {"得分", true, {3, 1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SortedChannels(records, c.column, c.ascending), c.order) << c.column;
  // An unknown column has no comparator, so a caller must check for null before using the result.
  EXPECT_EQ(CallRecordComparator("unknown"), nullptr);
  for (std::string_view name :
       {"方向", "锁定标志", "备份标志", "线路名称", "坐席名称", "按键码", "持续时间", "坐席工号",
        "主叫名称", "备注", "呼叫序号", "振铃次数", "振铃秒数", "满分", "得分率"})
    EXPECT_NE(CallRecordComparator(name), nullptr) << name;
}

}  // namespace
}  // namespace kelvane::core
