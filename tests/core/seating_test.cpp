// Seating templates on a real Agents.dat, the rules that choose one, and
// their application through the recorder: automatically from its tick on a
// manual clock, and at once by the agents page's command.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/config/settings.h"
#include "core/recorder/recorder.h"
#include "core/seating/seating_rule.h"
#include "core/seating/seating_templates.h"
#include "platform/ini_file.h"
#include "recorder_rig.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::local_days;
using std::chrono::local_seconds;

// 2024-05-06 is a Monday.
constexpr local_days kMonday{std::chrono::year{2024} / 5 / 6};

// One moment and the template expected for it, with -1 for none. The text in what becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct RuleCase {
  const char* what;
  AAutoSeatingParams params;
  local_seconds now;
  int chosen;
};

// Fills the time sections from the first slot on and leaves the rest at their defaults. The
// weekday templates 11 to 17 are set as well, so a wrong fall back to the weekday rule would show
// up as one of those numbers.
AAutoSeatingParams ByHours(std::vector<ATimeSecSeating> sections) {
  AAutoSeatingParams p;
  p.ByHoursOfDay = true;
  p.ByDaysOfWeek = true;  // both set in the file: the hours rule wins
  p.DayTempID = {11, 12, 13, 14, 15, 16, 17};
  for (std::size_t i = 0; i < sections.size(); ++i)
    p.TimeSec[i] = sections[i];
  return p;
}

// The first slot belongs to Monday and the last to Sunday, so each day has its own number from 11
// to 17.
AAutoSeatingParams ByWeek() {
  AAutoSeatingParams p;
  p.ByDaysOfWeek = true;
  p.DayTempID = {11, 12, 13, 14, 15, 16, 17};
  return p;
}

class SeatingRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SeatingRuleTest, ChoosesTheTemplate) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(ChooseSeatingTemplate(c.params, c.now), c.chosen);
}

// Applies template 1 from 08:00:00 to 18:00:00. The cases below pin both ends as inside the
// section and 18:00:01 as outside.
const ATimeSecSeating kDay{true, "08:00:00", "18:00:00", 1};

// At 12:30 all three sections of the first-match case apply, and template 3 wins because it is
// listed first. A section from 22:00 to 06:00 is not wrapped over midnight, so 23:00 finds
// nothing. "9:5:00" has to count as 09:05:00, and a time such as "8h" rules out its own section
// only, so the next one still gives 1. The Tuesday to Saturday cases fall exactly on midnight,
// which already belongs to the new day.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeatingRuleTest,
    ::testing::Values(
        RuleCase{"section_start_applies", ByHours({kDay}), kMonday + 8h, 1},
        RuleCase{"section_end_applies", ByHours({kDay}), kMonday + 18h, 1},
        RuleCase{"after_the_section_no_weekday_fall_back", ByHours({kDay}), kMonday + 18h + 1s, -1},
        RuleCase{"disabled_section", ByHours({{false, "00:00:00", "23:59:59", 1}}), kMonday + 9h,
                 -1},
        RuleCase{"from_after_to_never", ByHours({{true, "22:00:00", "06:00:00", 2}}), kMonday + 23h,
                 -1},
        RuleCase{
            "first_matching_section_wins",
            ByHours({{true, "12:00:00", "13:00:00", 3}, kDay, {true, "00:00:00", "23:59:59", 4}}),
            kMonday + 12h + 30min, 3},
        RuleCase{"unpadded_time_normalised", ByHours({{true, "8:00:00", "9:5:00", 5}}),
                 kMonday + 8h, 5},
        RuleCase{"unpadded_end_normalised", ByHours({{true, "8:00:00", "9:5:00", 5}}),
                 kMonday + 9h + 5min, 5},
        RuleCase{"unparsable_time_never", ByHours({{true, "8h", "18:00:00", 6}, kDay}),
                 kMonday + 9h, 1},
        RuleCase{"monday_day2", ByWeek(), kMonday + 10h, 11},
        RuleCase{"tuesday", ByWeek(), kMonday + std::chrono::days{1}, 12},
        RuleCase{"wednesday", ByWeek(), kMonday + std::chrono::days{2}, 13},
        RuleCase{"thursday", ByWeek(), kMonday + std::chrono::days{3}, 14},
        RuleCase{"friday", ByWeek(), kMonday + std::chrono::days{4}, 15},
        RuleCase{"saturday", ByWeek(), kMonday + std::chrono::days{5}, 16},
        RuleCase{"sunday_day8", ByWeek(), kMonday + std::chrono::days{6} + 23h + 59min, 17},
        RuleCase{"no_rule", AAutoSeatingParams{}, kMonday, -1}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.what; });

// Gives each test a recorder in its own home folder. Templates are written straight to Agents.dat,
// and the recorder finds them there. Start is a separate call because the storage tests need no
// running recorder.
class SeatingTest : public ::testing::Test {
 protected:
  // Four channels; linepro.ini names line 1.
  void Start(const std::string& system_ini = {}) {
    // Both ini files must be in place before LoadSettings reads them.
    rig_.home.Write("System/linepro.ini", "[Line1]\nLineName=Front\nAuthCode=9\n");
    if (!system_ini.empty()) rig_.home.Write("System/system.ini", system_ini);
    Rec().LoadSettings();
    Rec().StartDevices();
    // The tests use seat rows for channels beyond the last one, so they depend on there being
    // exactly four.
    ASSERT_EQ(State().ChannelTable.ChannelCount.load(), 4);
  }
  // A template with these seat rows (channel and line name; the agent is
  // "A<chan>", the comment " note ").
  long long Template(const std::string& name,
                     const std::vector<std::pair<int, std::string>>& rows) {
    // The checks here are EXPECT and not ASSERT, because a fatal assertion cannot be used in a
    // function that returns a value.
    const long long id = AddTemplate(file_, name);
    EXPECT_GT(id, 0);
    for (const auto& [chan, line] : rows) {
      // The row is added first and then filled. The blanks around "Agent" and "note" let a test
      // see that values are trimmed when they are applied.
      EXPECT_TRUE(AddOrDeleteSeatRow(file_, id, chan, true));
      EXPECT_TRUE(
          UpdateSeatRow(file_, id, {chan, line, "A" + std::to_string(chan), " Agent ", " note "}));
    }
    return id;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i)
      Rec().SecondTick();
  }
  // Takes an index from 0, while seat rows count channels from 1: the row for channel 2 shows up
  // in LineName(1).
  std::string LineName(int c) { return State().CopyChannel(c)->LinePro.LineName; }

  Recorder& Rec() { return *rig_.recorder; }
  CoreState& State() { return *rig_.state; }

  testing::RecorderRig rig_;
  // Built from the rig's home folder, so it must stay declared after rig_.
  fs::path file_ = rig_.home.path() / "System" / "Agents.dat";
};

TEST_F(SeatingTest, TemplatesAndSeatRowsAreStoredWithoutReusingIDs) {
  EXPECT_FALSE(LoadTemplates(file_));  // no file yet
  EXPECT_EQ(AddTemplate(file_, ""), -1);
  // The quote marks in the name must be stored as plain text.
  const long long first = AddTemplate(file_, "Day 'shift'");
  const long long second = AddTemplate(file_, "Night");
  ASSERT_GT(first, 0);
  EXPECT_GT(second, first);
  // Makes empty rows for channels 1 to 3. Channel 2 is then filled and channel 3 deleted, which
  // leaves one empty and one filled row.
  ASSERT_TRUE(AddEmptySeatRows(file_, first, 3));
  ASSERT_TRUE(UpdateSeatRow(file_, first, {2, "L2", "7", "Li", "x"}));
  ASSERT_TRUE(AddOrDeleteSeatRow(file_, first, 3, false));
  EXPECT_THAT(*LoadSeatRows(file_, first),
              ::testing::ElementsAre(SeatRow{1, "", "", "", ""}, SeatRow{2, "L2", "7", "Li", "x"}));
  ASSERT_TRUE(RenameTemplate(file_, second, "Late"));
  ASSERT_TRUE(DeleteTemplate(file_, first));
  // Deleting a template takes its seat rows with it. The result is an empty list and not a failed
  // load.
  EXPECT_TRUE(LoadSeatRows(file_, first)->empty());
  const auto left = LoadTemplates(file_);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].TempName, "Late");
  // Only one template is left, yet the new ID must lie above the second one. An ID made from the
  // number of templates would collide with it.
  EXPECT_GT(AddTemplate(file_, "Again"), second);
}

TEST_F(SeatingTest, AnUnreadableFileLoadsNothingAndAddsNothing) {
  // A folder cannot be opened as a data file, whatever rights the test runs with.
  fs::create_directories(file_);  // a folder where the file should be
  // A failed load gives no value at all, which callers can tell from an empty list.
  EXPECT_FALSE(LoadTemplates(file_));
  EXPECT_FALSE(LoadSeatRows(file_, 1));
  EXPECT_EQ(AddTemplate(file_, "Day"), -1);
}

TEST_F(SeatingTest, TheChosenTemplateIsAppliedOnceUntilTheAgentsChange) {
  // 2024-05-06 07:08:09 on the rig's clock: inside section 2.
  Start(
      "[AutoSeatingInfo]\nAutoApply=1\nByHoursOfDay=1\n"
      "TS1Enable=1\nTS1From=12:00:00\nTS1To=13:00:00\nTS1TempID=99\n"
      "TS2Enable=1\nTS2From=7:00:00\nTS2To=09:00:00\nTS2TempID=1\n");
  const long long id = Template("Morning", {{0, "zero"}, {2, " Desk 2 "}, {4, "Desk 4"}, {5, "x"}});
  // The ini text above names template 1 for section 2, so the first template added must get
  // exactly this ID.
  ASSERT_EQ(id, 1);
  // Seating is looked at on the sixth tick, so five ticks must change nothing. The other tests
  // tick in sixes for the same reason.
  Ticks(5);
  EXPECT_EQ(LineName(1), "");  // every 30 s: not yet
  Ticks(1);
  EXPECT_EQ(Rec().LastAppliedSeating(), 1);
  EXPECT_EQ(LineName(0), "Front");  // channel 0 is skipped
  // The second channel takes the row for channel 2, with the blanks trimmed from its line name,
  // agent name and comment. The display name follows the line name.
  const AChanInfo second = *State().CopyChannel(1);
  EXPECT_EQ(second.LinePro.LineName, "Desk 2");
  EXPECT_EQ(second.LinePro.AgentID, "A2");
  EXPECT_EQ(second.LinePro.AgentName, "Agent");
  EXPECT_EQ(second.LinePro.Comment, "note");
  EXPECT_EQ(second.DisplayName, "Desk 2");
  EXPECT_EQ(LineName(3), "Desk 4");  // channel 5 is beyond the four
  // linepro.ini is not written.
  EXPECT_EQ(platform::IniFile(rig_.home.path() / "System" / "linepro.ini")
                .read_string("Line2", "LineName"),
            "");

  // A marker: applying the template again would replace "edited" with "Desk 2".
  ASSERT_TRUE(State().UpdateChannel(1, [](AChanInfo& ch) { ch.LinePro.LineName = "edited"; }));
  Ticks(6);
  EXPECT_EQ(LineName(1), "edited");  // the same template is not applied again
  // Forgets which template was applied last, so the next pass applies it again although the rule
  // still chooses the same one.
  Rec().AgentsChanged();
  EXPECT_EQ(Rec().LastAppliedSeating(), -1);
  Ticks(6);
  EXPECT_EQ(LineName(1), "Desk 2");
}

TEST_F(SeatingTest, NothingIsAppliedWithoutAutoApplyOrWhenTheFileCannotBeRead) {
  // The rig's date is a Monday, so the weekday rule would choose template 1. Only AutoApply=0
  // holds it back.
  Start("[AutoSeatingInfo]\nAutoApply=0\nByDaysOfWeek=1\nDay2TempID=1\n");
  Template("Monday", {{1, "Mon"}});
  Ticks(6);
  EXPECT_EQ(LineName(0), "Front");
  // Switched on in the running settings, with no reload of system.ini.
  State().SystemSettings.update([](Settings& s) { s.AutoSeatingParams.AutoApply = true; });
  // Puts a folder in the place of the real file, so the rule still chooses template 1 but its rows
  // cannot be loaded.
  fs::rename(file_, file_.string() + ".away");
  fs::create_directories(file_);
  Ticks(6);
  // A failed load must not be remembered as applied, or the later ticks would skip the template as
  // already done.
  EXPECT_EQ(Rec().LastAppliedSeating(), -1);  // tried again at the next pass
  // The empty folder has to go first, so that the real file can take its name back.
  fs::remove(file_);
  fs::rename(file_.string() + ".away", file_);
  Ticks(6);
  EXPECT_EQ(LineName(0), "Mon");
  EXPECT_EQ(Rec().LastAppliedSeating(), 1);
}

TEST_F(SeatingTest, AManualApplyTakesRowsByPositionIntoTheChannelsAndLinepro) {
  Start();
  const std::vector<SeatRow> rows = {{7, "L1", "1", "Ann", "c1"},
                                     {1, "L2", "2", "Bo", ""},
                                     {2, "L3", "3", "Cy", "c3"},
                                     {3, "L4", "4", "Di", "c4"},
                                     {4, "L5", "5", "Ed", "c5"}};
  // The result is an error code, so false means success.
  EXPECT_FALSE(Rec().ApplySeatRows(rows));
  EXPECT_EQ(LineName(0), "L1");
  EXPECT_EQ(State().CopyChannel(1)->LinePro.AgentName, "Bo");
  EXPECT_EQ(LineName(3), "L4");
  EXPECT_EQ(State().CopyChannel(3)->DisplayName, "L4");
  // Opened only after the apply, so it reads what was really written to the disk.
  const platform::IniFile linepro(rig_.home.path() / "System" / "linepro.ini");
  EXPECT_EQ(linepro.read_string("Line1", "LineName"), "L1");
  EXPECT_EQ(linepro.read_string("Line1", "AuthCode"), "9");  // other keys kept
  EXPECT_EQ(linepro.read_string("Line3", "Comment"), "c3");
  EXPECT_EQ(linepro.read_string("Line4", "AgentID"), "4");
  // The row beyond the last channel leaves no section in the file either.
  EXPECT_THAT(linepro.sections(), ::testing::Not(::testing::Contains("Line5")));

  // A value the file cannot hold is reported.
  const std::vector<SeatRow> bad = {{1, "two\nlines", "", "", ""}};
  // An ini value lies on one line, so a line break inside it cannot be stored.
  EXPECT_EQ(Rec().ApplySeatRows(bad), std::errc::invalid_argument);
}

// The lines carry only a seating that linepro.ini took: a refused file
// leaves every line as it was.
TEST_F(SeatingTest, ASeatingTheFileRefusesLeavesTheLinesAsTheyWere) {
  Start();
  const std::vector<SeatRow> rows = {{1, "Desk A", "1", "Ann", ""}, {2, "two\nlines", "", "", ""}};
  EXPECT_EQ(Rec().ApplySeatRows(rows), std::errc::invalid_argument);
  EXPECT_EQ(LineName(0), "Front");
  EXPECT_EQ(State().CopyChannel(0)->LinePro.AgentName, "");
  EXPECT_EQ(State().CopyChannel(0)->DisplayName, "Front");
  const platform::IniFile linepro(rig_.home.path() / "System" / "linepro.ini");
  // The file is refused as a whole too: the valid first row is not written on its own.
  EXPECT_EQ(linepro.read_string("Line1", "LineName"), "Front");
}

}  // namespace
}  // namespace kelvane::core
