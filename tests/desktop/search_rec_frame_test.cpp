// The search page against a real CallLog.dat in the test's home folder.
#include "search_rec_frame.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/config/column_sets.h"
#include "core/config/language_file.h"
#include "core/config/message_texts.h"
#include "core/db/call_log_db.h"
#include "core/db/small_databases.h"
#include "core/db/sqlite_file.h"
#include "core/records/date_presets.h"
#include "core/views/call_cell_text.h"
#include "desktop_fixture.h"
#include "language_applier.h"
#include "qt_text.h"
#include "search_conditions_panel.h"
#include "search_result_model.h"

namespace kelvane::desktop::testing {
namespace {

using core::ACallLogInfo;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Drives a real search page through its widgets against call records written by the recorder, and
// checks the list, the status text and the conditions read from the panel. The usual path is to
// insert rows, set a period, start a search and let the event loop run until Searching() turns
// false; only then is the model read. The fixture builds the page at its first use, so a test can
// prepare the shared state beforehand. Tests that change columns or language afterwards call the
// page's own refresh methods.
std::string DefaultText(core::TextId id) {
  return std::string(core::TextDefault(id));
}

// Gives the current day in the same text form as the dates the tests store, so it can be used
// directly as a record's StartDate.
QString Today() {
  return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// An aggregate, so the order of the fields matters to the brace lists in the tests, and trailing
// fields may be left out: {today, "09:00:00", 2, 1} is channel 2 with call type 1 and everything
// else at its default.
struct Row {
  std::string date;
  std::string time;
  int chan = 1;
  // Stored as CallType. The tests below expect 0 to read as 呼入, 1 as 呼出, 3 as 未知 and 4 as 呼出失败.
  int type = 0;
  std::string caller = {};
  std::string dtmf = {};
  std::string agent = {};
  int lock = 0;
  // Zero is shown as an empty cell, not as "0".
  int rings = 0;
};

class SearchRecFrameTest : public DesktopTest {
 protected:
  // Describes one board with four channels. This has to be in place before SetUp starts the
  // devices, and the line list's expected count of 4 comes from it.
  SearchRecFrameTest() {
    device_.channels = 4;
    device_.board_names = {"127.0.0.1"};
    device_.board_channels = {4};
  }

  void SetUp() override {
    recorder_.StartDevices();
    ASSERT_EQ(state_->ChannelTable.ChannelCount.load(), 4);
  }

 public:
  // Used by the cases of the parameterized tests.
  TSearchRecFrame& Frame() {
    // Built at the first call rather than in SetUp, so that a test can publish a column set or
    // insert records before the page exists. Every helper that looks up a widget goes through here
    // and therefore creates the page as a side effect.
    if (!frame_) {
      frame_ = std::make_unique<TSearchRecFrame>(recorder_);
      frame_->InitFrame();
      frame_->ShowFrame();
    }
    return *frame_;
  }
  template <class T>
  T* Find(const char* name) {
    // The qualified name is needed: a plain Find would name this member, which hides the
    // namespace's function.
    return testing::Find<T>(Frame(), name);
  }
  QCheckBox* Check(const char* name) { return Find<QCheckBox>(name); }
  QTreeView* List() { return Find<QTreeView>("lvCalls"); }
  QListWidget* Lines() { return Find<QListWidget>("listAgentLine"); }

  // A failed insert ends only this helper, since ASSERT returns from the function it stands in;
  // the calling test records the failure but runs on.
  void Insert(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      ACallLogInfo r;
      r.StartDate = row.date;
      r.StartTime = row.time;
      r.DuringTime = "00:00:10";
      r.Chan = row.chan;
      r.LineID = "line " + std::to_string(row.chan);
      r.CallType = row.type;
      r.CallerID = row.caller;
      r.DTMF = row.dtmf;
      r.AgentName = row.agent;
      r.VIFlag = row.lock;
      r.Rings = row.rings;
      // Built from date and time alone, so two rows with the same date and time would share one
      // SeqID. Give the rows of a test distinct times.
      r.SeqID = row.date + row.time;
      ASSERT_EQ(recorder_.CallLog().InsertCallLog(r), 0);
    }
  }

  // The custom period of whole days.
  void Period(const QString& from, const QString& to) {
    // The custom item comes first: it unlocks the pickers and keeps the previous preset's period,
    // which the four values set next then replace.
    Find<QAction>("NodeCustom")->trigger();
    Find<QDateEdit>("DTDateFrom")->setDate(QDate::fromString(from, Qt::ISODate));
    Find<QTimeEdit>("DTTimeFrom")->setTime(QTime(0, 0));
    Find<QDateEdit>("DTDateTo")->setDate(QDate::fromString(to, Qt::ISODate));
    // The last second of the day, so that records of the closing date are still inside the period.
    Find<QTimeEdit>("DTTimeTo")->setTime(QTime(23, 59, 59));
  }

  // Starts a search and processes events until it is over or the deadline passes. As in Insert, a
  // timeout fails the test without stopping the caller.
  void Search() {
    Frame().RunSearch();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Frame().Searching(); }, kDeadlineMs));
  }

  // The text of every row in the column of built-in name `name`.
  std::vector<std::string> ColumnTexts(std::string_view name) {
    // Reads the model from top to bottom, so the result also shows the current sort order.
    const SearchResultModel& model = Frame().Model();
    const int column = ColumnOf(name);
    std::vector<std::string> texts;
    for (int row = 0; row < model.rowCount(); ++row)
      texts.push_back(ToUtf8(model.index(row, column).data().toString()));
    return texts;
  }
  // Looks the column up by name because its position depends on the configured column set. An
  // unknown name records a failure and returns the number of columns, one past the last valid
  // index.
  int ColumnOf(std::string_view name) {
    const auto& columns = Frame().Model().Columns();
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [name](const auto& c) { return c.name == name; });
    EXPECT_NE(it, columns.end()) << name;
    return static_cast<int>(it - columns.begin());
  }
  // Emits the header's signal directly, so no mouse position or visible header section is needed.
  void ClickHeader(int column) { Q_EMIT List()->header()->sectionClicked(column); }

  // A member of the derived class is destroyed before the base class, so the page goes before the
  // inherited recorder_ it was built with.
  std::unique_ptr<TSearchRecFrame> frame_;
};

// No period is set here: the page starts with today's preset, which must leave out the row of 2001
// and find the other two.
TEST_F(SearchRecFrameTest, ASearchOfTodayFillsTheListAndCountsTheRows) {
  const std::string today = ToUtf8(Today());
  Insert({{today, "08:00:00"}, {today, "09:00:00", 2, 1}, {"2001-01-01", "09:00:00"}});
  EXPECT_EQ(Find<QToolButton>("TimeButton")->text(), QStringLiteral("今天"));
  Search();
  ASSERT_TRUE(Frame().LastOutcome().has_value());
  EXPECT_TRUE(Frame().LastOutcome()->Complete());
  EXPECT_EQ(Frame().Model().rowCount(), 2);
  // Asked through the view as well, to show that the list displays the same rows as the page's
  // model.
  EXPECT_EQ(List()->model()->rowCount(), 2);
  EXPECT_EQ(Frame().StatusText(), QStringLiteral("共找到 2 条记录"));
  EXPECT_THAT(ColumnTexts(core::call_column::kTime), ElementsAre("08:00:00", "09:00:00"));
  EXPECT_THAT(ColumnTexts(core::call_column::kDirection), ElementsAre("呼入", "呼出"));
}

// Each case ticks conditions on the panel and names the callers it finds.
struct ConditionCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  // Called after the records are inserted and the whole period is set, so it has only to add its
  // own condition.
  std::function<void(SearchRecFrameTest&)> set;
  // The order counts: the callers are compared with the list from top to bottom.
  std::vector<std::string> callers;
};

class SearchConditionsTest : public SearchRecFrameTest,
                             public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(SearchConditionsTest, ThePanelsConditionsReachTheSearch) {
  // The four rows differ in date and caller, and cover four call types, three channels and three
  // agents, so each condition picks a recognisable part of them.
  Insert({{"2024-05-01", "10:00:00", 1, 0, "1200", "", "Ann"},
          {"2024-05-02", "10:00:00", 2, 1, "5555", "9934", "Bob"},
          {"2024-05-03", "10:00:00", 3, 4, "7777", "", "Ann"},
          {"2024-05-04", "10:00:00", 3, 2, "8888", "", "Cy"}});
  Period(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-04"));
  // Runs after Period, which lets a case replace the period with a narrower one.
  GetParam().set(*this);
  Search();
  EXPECT_TRUE(Frame().LastOutcome()->Complete());
  std::vector<std::string> callers = ColumnTexts(core::call_column::kCallerID);
  EXPECT_THAT(callers, ElementsAreArray(GetParam().callers));
  // The expected count follows from the case itself: two callers give "共找到 2 条记录".
  EXPECT_EQ(ToUtf8(Frame().StatusText()),
            "共找到 " + std::to_string(GetParam().callers.size()) + " 条记录");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchConditionsTest,
    ::testing::Values(
        ConditionCase{"NoCondition", [](SearchRecFrameTest&) {}, {"1200", "5555", "7777", "8888"}},
        ConditionCase{"CallerOrDialled",
                      [](SearchRecFrameTest& t) {
                        // The caller and dialled conditions widen each other: 1200 is found by its
                        // caller number and 5555 by its DTMF digits 9934, though neither row meets
                        // both. The blanks around 12 must not count as part of the search text.
                        t.Check("checkByCallerID")->setChecked(true);
                        t.Find<QLineEdit>("editCallerID")->setText(QStringLiteral(" 12 "));
                        t.Check("checkByDialed")->setChecked(true);
                        t.Find<QLineEdit>("editDialed")->setText(QStringLiteral("34"));
                      },
                      {"1200", "5555"}},
        ConditionCase{"OutboundAloneLeavesOutFailedCallouts",
                      [](SearchRecFrameTest& t) { t.Check("checkByOut")->setChecked(true); },
                      {"5555"}},
        ConditionCase{"AgentName",
                      [](SearchRecFrameTest& t) {
                        t.Check("checkByAgent")->setChecked(true);
                        // Part of a name is enough: "An" finds both rows of Ann, but neither Bob
                        // nor Cy.
                        t.Find<QLineEdit>("editAgent")->setText(QStringLiteral("An"));
                      },
                      {"1200", "7777"}},
        ConditionCase{"ChannelThree",
                      [](SearchRecFrameTest& t) {
                        t.Check("checkByLineAgent")->setChecked(true);
                        QListWidget* lines = t.Lines();
                        // Sets every item, not just the wanted one, because the line list starts
                        // with all its items checked.
                        for (int i = 0; i < lines->count(); ++i)
                          lines->item(i)->setCheckState(
                              lines->item(i)->text() == QStringLiteral("3") ? Qt::Checked
                                                                            : Qt::Unchecked);
                      },
                      {"7777", "8888"}},
        ConditionCase{"NarrowerPeriod",
                      [](SearchRecFrameTest& t) {
                        // Both end days belong to the period, so the rows of 2 and 3 May are found
                        // and those of 1 and 4 May are not.
                        t.Period(QStringLiteral("2024-05-02"), QStringLiteral("2024-05-03"));
                      },
                      {"5555", "7777"}}),
    [](const ::testing::TestParamInfo<ConditionCase>& info) { return info.param.name; });

TEST_F(SearchRecFrameTest, PresetsSetAndLockThePickersAndCustomUnlocksThem) {
  const QDate today = QDate::currentDate();
  // The same day in the calendar type that PresetPeriod takes, so the expected periods are worked
  // out from it and not written as fixed dates.
  const std::chrono::year_month_day day{std::chrono::year(today.year()),
                                        std::chrono::month(static_cast<unsigned>(today.month())),
                                        std::chrono::day(static_cast<unsigned>(today.day()))};
  const std::vector<std::pair<const char*, core::records::DatePreset>> presets = {
      {"NodeToday", core::records::DatePreset::kToday},
      {"NodeYesterday", core::records::DatePreset::kYesterday},
      {"NodeLastWeek", core::records::DatePreset::kLastWeek},
      {"NodeThisQuarter", core::records::DatePreset::kThisQuarter},
      {"NodeLastYear", core::records::DatePreset::kLastYear},
  };
  for (const auto& [item, preset] : presets) {
    SCOPED_TRACE(item);
    QAction* action = Find<QAction>(item);
    action->trigger();
    const core::records::SearchPeriod expected = core::records::PresetPeriod(preset, day);
    // Reads the period back from the panel, so the comparison covers what a search would be given
    // and not only what the pickers show.
    const core::records::SearchPeriod period =
        Frame().Panel().Conditions(core::records::LineFilterMode::kChannel).period;
    EXPECT_EQ(period, expected);
    EXPECT_EQ(period.from.time, std::chrono::seconds(0));
    // Seconds since midnight: 24 * 3600 - 1 = 86399, which is 23:59:59.
    EXPECT_EQ(period.to.time, std::chrono::seconds(86399));
    EXPECT_EQ(Find<QToolButton>("TimeButton")->text(), action->text());
    for (const char* picker : {"DTDateFrom", "DTTimeFrom", "DTDateTo", "DTTimeTo"})
      EXPECT_FALSE(Find<QWidget>(picker)->isEnabled()) << picker;
  }
  // Still the period of the last preset in the list, last year. Switching to custom must unlock
  // the pickers without changing it.
  const auto before = Frame().Panel().Conditions(core::records::LineFilterMode::kChannel).period;
  Find<QAction>("NodeCustom")->trigger();
  for (const char* picker : {"DTDateFrom", "DTTimeFrom", "DTDateTo", "DTTimeTo"})
    EXPECT_TRUE(Find<QWidget>(picker)->isEnabled()) << picker;
  EXPECT_EQ(Frame().Panel().Conditions(core::records::LineFilterMode::kChannel).period, before);
}

TEST_F(SearchRecFrameTest, HeaderClicksSortDescendingThenAscendingAndEqualDatesByTime) {
  // Rows a and c share a date and differ in time, which makes the second sort key visible.
  Insert({{"2024-05-02", "10:00:00", 1, 0, "a"},
          {"2024-05-01", "09:00:00", 1, 0, "b"},
          {"2024-05-02", "08:00:00", 1, 0, "c"},
          {"2024-05-03", "07:00:00", 1, 0, "d"}});
  Period(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-03"));
  Search();
  std::vector<std::pair<int, bool>> marks;
  // Records each column and direction the page reports when it sorts.
  Frame().SortMarked = [&marks](int column, bool ascending) {
    marks.emplace_back(column, ascending);
  };
  const int date = ColumnOf(core::call_column::kDate);
  ClickHeader(date);
  // Time follows the direction of the date: descending puts a (10:00) before c (08:00), and the
  // ascending sort below turns this pair round too.
  EXPECT_THAT(ColumnTexts(core::call_column::kCallerID), ElementsAre("d", "a", "c", "b"));
  EXPECT_FALSE(List()->model()->headerData(date, Qt::Horizontal, Qt::DecorationRole).isNull());
  ClickHeader(date);
  EXPECT_THAT(ColumnTexts(core::call_column::kCallerID), ElementsAre("b", "c", "a", "d"));
  EXPECT_THAT(marks, ElementsAre(std::pair(date, false), std::pair(date, true)));
  // A new search starts every column descending again at its first click.
  Search();
  // The last click before the search sorted ascending. The expected descending order shows that
  // the direction was reset.
  ClickHeader(date);
  EXPECT_THAT(ColumnTexts(core::call_column::kCallerID), ElementsAre("d", "a", "c", "b"));
  // The header's menu sorts as a click does.
  Frame().ColumnRightClick(date, QPoint(10, 10));
  QAction* sort_item = Find<QAction>("NodeSortByColumn");
  EXPECT_EQ(sort_item->text(), QStringLiteral("按标题'日期'排序(&S)"));
  // The column was last sorted descending, so choosing the item continues the alternation and
  // sorts ascending.
  sort_item->trigger();
  // Closes the popup that ColumnRightClick opened, so that it does not stay open for the rest of
  // the test.
  Find<QMenu>("RightClickColumnPopupMenu")->close();
  EXPECT_THAT(ColumnTexts(core::call_column::kCallerID), ElementsAre("b", "c", "a", "d"));
}

// Uses a page inside a main window instead of Frame(), because the submenu belongs to the window.
// Widgets must therefore be looked up below page or window; the fixture's helpers would create a
// second page.
TEST_F(SearchRecFrameTest, TheSortSubmenuFollowsTheHeaderAndSortsThePage) {
  Insert({{"2024-05-01", "10:00:00", 1, 0, "a"}, {"2024-05-02", "10:00:00", 1, 0, "b"}});
  auto window = MakeWindow();
  TSearchRecFrame* page = nullptr;
  window->SetPageFactory(kPageSearch, [&](QWidget* parent) -> MainPage* {
    page = new TSearchRecFrame(recorder_, parent);
    // Joins the two halves: the page reports a sort, and the window moves its check marks to
    // match.
    page->SortMarked = [&window](int column, bool ascending) {
      window->CheckSortMenu(column, ascending);
    };
    return page;
  });
  window->show();
  window->ShowPage(kPageSearch);
  // The factory sets page while ShowPage runs, so a null pointer here means that the page was
  // never created.
  ASSERT_NE(page, nullptr);
  page->findChild<QAction*>(QStringLiteral("NodeCustom"))->trigger();
  page->findChild<QDateEdit*>(QStringLiteral("DTDateFrom"))->setDate(QDate(2024, 5, 1));
  page->findChild<QDateEdit*>(QStringLiteral("DTDateTo"))->setDate(QDate(2024, 5, 2));
  page->RunSearch();
  ASSERT_TRUE(QTest::qWaitFor([page] { return !page->Searching(); }, kDeadlineMs));
  const auto& columns = page->Model().Columns();
  const int date = static_cast<int>(
      std::find_if(columns.begin(), columns.end(),
                   [](const auto& c) { return c.name == core::call_column::kDate; }) -
      columns.begin());
  const int caller = static_cast<int>(
      std::find_if(columns.begin(), columns.end(),
                   [](const auto& c) { return c.name == core::call_column::kCallerID; }) -
      columns.begin());
  Q_EMIT page->findChild<QTreeView*>(QStringLiteral("lvCalls"))->header()->sectionClicked(date);
  QMenu* menu = window->findChild<QMenu*>(QStringLiteral("NodeSortColumn"));
  const QList<QAction*> items = menu->actions();
  const int shown = static_cast<int>(columns.size());
  // The columns come first, each at its own index, followed by three more entries. Of these, shown
  // + 1 is ascending and shown + 2 is descending.
  ASSERT_EQ(items.size(), shown + 3);
  for (int i = 0; i < shown; ++i)
    EXPECT_EQ(items[i]->isChecked(), i == date) << i;
  EXPECT_FALSE(items[shown + 1]->isChecked());
  EXPECT_TRUE(items[shown + 2]->isChecked());
  // The first header click sorts descending, so b of 2 May stands above a of 1 May.
  EXPECT_EQ(page->Model().index(0, caller).data().toString(), QStringLiteral("b"));
  items[shown + 1]->trigger();  // ascending
  EXPECT_EQ(page->Model().index(0, caller).data().toString(), QStringLiteral("a"));
  // Changing the direction from the menu must keep the column that was already marked.
  EXPECT_TRUE(items[date]->isChecked());
  Leave(*window);
}

// How the call-record file is broken before the second search.
class BrokenDatabaseTest : public SearchRecFrameTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(BrokenDatabaseTest, ShowsTheFailureAboveAnEmptyList) {
  Insert({{"2024-05-01", "10:00:00"}});
  Period(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"));
  Search();
  // The first search has to succeed, otherwise the empty list after the second one would prove
  // nothing about clearing old rows.
  ASSERT_EQ(Frame().Model().rowCount(), 1);
  const std::filesystem::path file = recorder_.CallLog().CallLogDbPath();
  std::filesystem::remove(file);
  // SQLite's write-ahead log and shared-memory files stand beside the database. They go with it,
  // so that nothing of the old contents is left on disk.
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
  // For "missing" nothing is written back; for "unreadable" a file exists at the path but does not
  // hold a database. Both must end in the same message.
  if (std::string(GetParam()) == "unreadable") home_.Write("System/CallLog.dat", "not a database");
  Search();
  EXPECT_FALSE(Frame().LastOutcome()->Complete());
  EXPECT_EQ(Frame().Model().rowCount(), 0);
  EXPECT_EQ(ToUtf8(Frame().StatusText()), DefaultText(core::TextId::LogOperationFail));
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenDatabaseTest, ::testing::Values("missing", "unreadable"));

// Starts a second search while the first is still running. With 3000 matching rows, any rows left
// over from the first would push the count above 3000.
TEST_F(SearchRecFrameTest, ASecondSearchCancelsTheFirstAndShowsOnlyItsOwnRows) {
  std::vector<Row> rows;
  for (int i = 0; i < 3000; ++i)
    rows.push_back({"2024-05-01", "10:00:00", 1, 0, std::to_string(i)});
  {
    // One transaction: thousands of single inserts would be slow.
    std::vector<ACallLogInfo> records;
    for (const Row& row : rows) {
      ACallLogInfo r;
      r.StartDate = row.date;
      r.StartTime = row.time;
      r.CallerID = row.caller;
      records.push_back(r);
    }
    ASSERT_EQ(recorder_.CallLog().InsertCallLogs(records), 0);
  }
  Period(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"));
  Frame().RunSearch();
  // No event has been processed since RunSearch, so the page must already report a running search
  // and show its message.
  EXPECT_TRUE(Frame().Searching());
  EXPECT_EQ(ToUtf8(Frame().StatusText()), DefaultText(core::TextId::MsgSearching));
  Search();
  EXPECT_TRUE(Frame().LastOutcome()->Complete());
  EXPECT_EQ(Frame().Model().rowCount(), 3000);
  EXPECT_EQ(Frame().StatusText(), QStringLiteral("共找到 3000 条记录"));
  // Nothing of the first search arrives late.
  QCoreApplication::processEvents();
  EXPECT_EQ(Frame().Model().rowCount(), 3000);
}

TEST_F(SearchRecFrameTest, ReleasingThePageStopsTheSearchAndEmptiesTheList) {
  Insert({{"2024-05-01", "10:00:00"}, {"2024-05-01", "11:00:00"}});
  Period(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"));
  Frame().RunSearch();
  // Released without waiting, so the search is cut off before its results have been handled by the
  // event loop.
  Frame().ReleaseFrame();
  EXPECT_FALSE(Frame().Searching());
  // Gives late results a chance to arrive; the page must then still be empty.
  QCoreApplication::processEvents();
  EXPECT_EQ(Frame().Model().rowCount(), 0);
  EXPECT_EQ(Frame().StatusText(), QString());
}

TEST_F(SearchRecFrameTest, ChangedCallColumnsEmptyTheListAndClearTheStatus) {
  Insert({{"2024-05-01", "10:00:00"}});
  Period(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"));
  Search();
  ASSERT_EQ(Frame().Model().rowCount(), 1);
  // A copy, because the published set is shared. The change takes effect through SaveCallColumns.
  core::AProgramColumnsInfo set = *state_->CallColumnSet.get();
  std::swap(set.Shown[0], set.Shown[1]);
  // The save returns a value that is true on failure, hence ASSERT_FALSE.
  ASSERT_FALSE(state_->SaveCallColumns(set));
  // The rows found earlier are dropped here, and the first column must now be the one that was
  // second before the swap.
  Frame().RebuildColumns();
  EXPECT_EQ(Frame().Model().rowCount(), 0);
  EXPECT_EQ(Frame().StatusText(), QString());
  EXPECT_EQ(Frame().Model().Columns()[0].id, set.Shown[0].Id);
}

TEST_F(SearchRecFrameTest, WithoutTheCallerMonitorColumnTheCallerAndDirectionFieldsGo) {
  // Both boxes are ticked before their fields disappear, to show that hiding a field also clears
  // it. A hidden tick would otherwise go on limiting searches unseen.
  Check("checkByCallerID")->setChecked(true);
  Check("checkByIn")->setChecked(true);
  ASSERT_FALSE(Check("checkByCallerID")->isHidden());
  core::AMonColumnsInfo set = *state_->MonColumnSet.get();
  const auto shown = set.ShownColumns();
  const auto caller = std::find_if(shown.begin(), shown.end(), [](const core::AColumnInfo& c) {
    return c.Name == core::mon_column::kCallerID;
  });
  ASSERT_NE(caller, shown.end());
  // Moves the caller column to the end and keeps the others in order; lowering ShownCount then
  // takes one column out of view. With only three entries, caller, x, y and a count of 3 become x,
  // y, caller and a count of 2.
  std::rotate(set.Shown.begin() + (caller - shown.begin()),
              set.Shown.begin() + (caller - shown.begin()) + 1, set.Shown.end());
  --set.ShownCount;
  ASSERT_FALSE(state_->SaveMonColumns(set));
  Frame().ArrangeSearchOptions();
  EXPECT_TRUE(Check("checkByCallerID")->isHidden());
  EXPECT_FALSE(Check("checkByCallerID")->isChecked());
  EXPECT_TRUE(Find<QLineEdit>("editCallerID")->isHidden());
  EXPECT_TRUE(Find<QGroupBox>("groupDirection")->isHidden());
  EXPECT_FALSE(Check("checkByIn")->isChecked());
  // The dialled number does not depend on the caller column, so its field stays.
  EXPECT_FALSE(Check("checkByDialed")->isHidden());
  const auto conditions = Frame().Panel().Conditions(core::records::LineFilterMode::kChannel);
  // The panel must pass on neither condition, whatever was ticked before.
  EXPECT_FALSE(conditions.caller.has_value());
  EXPECT_FALSE(conditions.incoming);
}

TEST_F(SearchRecFrameTest, ALanguageChangeRebuildsTheLineListAllChecked) {
  ASSERT_EQ(Lines()->count(), 4);
  // One item is unchecked first, so that the final check can tell a rebuilt list from one that was
  // left alone.
  Lines()->item(1)->setCheckState(Qt::Unchecked);
  core::TLanguageFile english;
  ASSERT_TRUE(english.SetFileName(std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" / "Lang" /
                                  "English.ini"));
  // The shared texts are loaded before the page is translated, then TranslateCaptions renews what
  // the page sets itself, such as the line list.
  state_->LoadLanguage(english);
  TranslateForm(&Frame(), english);
  Frame().TranslateCaptions(english);
  ASSERT_EQ(Lines()->count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Lines()->item(i)->checkState(), Qt::Checked) << i;
  EXPECT_EQ(Check("checkByLineAgent")->text(), QStringLiteral("Search by channel"));
}

TEST_F(SearchRecFrameTest, LineNamesAreListedOnceEach) {
  // " Sales " equals "Sales" once its blanks are removed, "sales" differs by case and stays, and
  // the empty name is left out: four channels give two items.
  for (const auto& [c, name] : std::vector<std::pair<int, std::string>>{
           {0, "Sales"}, {1, " Sales "}, {2, "sales"}, {3, ""}})
    ASSERT_TRUE(
        state_->UpdateChannel(c, [&name](core::AChanInfo& ch) { ch.LinePro.LineName = name; }));
  Find<QAction>("NodeByLineName")->trigger();
  std::vector<std::string> items;
  for (int i = 0; i < Lines()->count(); ++i)
    items.push_back(ToUtf8(Lines()->item(i)->text()));
  EXPECT_THAT(items, ElementsAre("Sales", "sales"));
  EXPECT_EQ(ToUtf8(Check("checkByLineAgent")->text()),
            DefaultText(core::TextId::MsgSelLineDescription));
}

TEST_F(SearchRecFrameTest, AgentNamesComeFromTheAgentFileByDepartment) {
  const std::filesystem::path file = home_.path() / "System" / "Agents.dat";
  ASSERT_TRUE(core::EnsureAgentsDatabase(file));
  {
    // The block ends the connection before the page is asked for the agents.
    const auto db = core::OpenSqliteFile(file);
    ASSERT_NE(db, nullptr);
    *db << "insert into DepartNameTable (ID, DepartmentName) values (5, 'Sales'), (7, 'Support')";
    *db << "insert into AgentTable (AgentID, AgentName, DepartID) values "
           "('1', 'Zoe', 5), ('2', 'Adam', 7), ('3', 'Mia', 5)";
  }
  // Besides collecting the names, checks at each call that the freshly filled list has every item
  // checked.
  const auto items = [this] {
    std::vector<std::string> texts;
    for (int i = 0; i < Lines()->count(); ++i) {
      texts.push_back(ToUtf8(Lines()->item(i)->text()));
      EXPECT_EQ(Lines()->item(i)->checkState(), Qt::Checked);
    }
    return texts;
  };
  Find<QAction>("NodeByAgentName")->trigger();
  EXPECT_EQ(Frame().LineMode(), core::records::LineFilterMode::kAgentName);
  // Sorted by name, not by ID: Zoe has the lowest ID and still comes last.
  EXPECT_THAT(items(), ElementsAre("Adam", "Mia", "Zoe"));
  QComboBox* departments = Find<QComboBox>("comboDepartName");
  EXPECT_FALSE(departments->isHidden());
  // The entry for all departments plus the two from the file.
  ASSERT_EQ(departments->count(), 3);
  EXPECT_EQ(ToUtf8(departments->itemText(0)), DefaultText(core::TextId::CaptionAllDepartment));
  EXPECT_EQ(departments->currentIndex(), 0);
  // Entry 1 is Sales, with ID 5, so Zoe and Mia remain; entry 2 is Support, with only Adam.
  departments->setCurrentIndex(1);
  EXPECT_THAT(items(), ElementsAre("Mia", "Zoe"));
  departments->setCurrentIndex(2);
  EXPECT_THAT(items(), ElementsAre("Adam"));
  // Going back to channels must hide the department box and bring back the four channels.
  Find<QAction>("NodeByChannel")->trigger();
  EXPECT_TRUE(departments->isHidden());
  EXPECT_EQ(Lines()->count(), 4);
}

TEST_F(SearchRecFrameTest, TheLanguageFilesTranslateEveryComponent) {
  // Both files are applied to the same page in turn, so the second pass also shows that a
  // translated page can be translated again.
  for (const char* name : {"English", "简体中文"}) {
    SCOPED_TRACE(name);
    core::TLanguageFile language;
    ASSERT_TRUE(language.SetFileName(std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" /
                                     "Lang" / (std::string(name) + ".ini")));
    const auto lines = language.FormSection("TSearchRecFrame");
    ASSERT_FALSE(lines.empty());
    state_->LoadLanguage(language);
    TranslateForm(&Frame(), language);
    Frame().TranslateCaptions(language);
    // The whole section applied: translation stops at a component the page lacks.
    for (const core::FormLine& line : lines) {
      // Components are found by object name, so renaming a widget in the page without changing the
      // language files fails here.
      QObject* component = Frame().findChild<QObject*>(ToQString(line.component));
      ASSERT_NE(component, nullptr) << line.component;
      EXPECT_EQ(GetProp(component, line.property), line.value) << line.component;
    }
  }
}

TEST_F(SearchRecFrameTest, TheLockColumnSortsWithoutAnArrowAndCellsShowTheirPictures) {
  core::AProgramColumnsInfo set = *state_->CallColumnSet.get();
  const std::array<int, 4> ids = {0, 13, 15, 6};  // direction, lock, rings, caller
  // Replaces the first four shown columns. From here on column 0 is the direction, 1 the lock, 2
  // the rings and 3 the caller, and the numbers below rely on that.
  for (std::size_t i = 0; i < ids.size(); ++i)
    set.Shown[i] = set.Defined[static_cast<std::size_t>(ids[i])];
  set.ShownCount = 4;
  // Published before anything calls Frame(), so the page is built with these columns and needs no
  // rebuild.
  state_->CallColumnSet.publish(set);
  // Row a is unlocked and has no rings; row b is locked and has two.
  Insert(
      {{"2024-05-01", "10:00:00", 1, 3, "a"}, {"2024-05-01", "11:00:00", 1, 4, "b", "", "", 1, 2}});
  Period(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"));
  Search();
  const SearchResultModel& model = Frame().Model();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("未知"));
  EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("呼出失败"));
  EXPECT_EQ(core::CallListImage(core::call_column::kDirection, Frame().Model().Record(0)), 5);
  EXPECT_EQ(core::CallListImage(core::call_column::kDirection, Frame().Model().Record(1)), 18);
  EXPECT_TRUE(model.index(0, 1).data(Qt::DecorationRole).isNull());
  EXPECT_FALSE(model.index(1, 1).data(Qt::DecorationRole).isNull());
  EXPECT_EQ(model.index(1, 1).data().toString(), QString());  // the picture says it
  EXPECT_EQ(model.index(0, 2).data().toString(), QString());  // no rings
  EXPECT_EQ(model.index(1, 2).data().toString(), QStringLiteral("2"));
  // The cache key identifies an icon's contents, so equal keys before and after a click mean that
  // the header kept the same picture.
  const auto header_icon = [&model](int column) {
    return model.headerData(column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().cacheKey();
  };
  const qint64 lock_icon = header_icon(1);
  // A null icon would make the later comparisons pass without any picture, so that is ruled out
  // first.
  ASSERT_NE(lock_icon, QIcon().cacheKey());
  ClickHeader(1);  // descending: the locked row first
  EXPECT_THAT(ColumnTexts(core::call_column::kCallerID), ElementsAre("b", "a"));
  // The lock column sorts, but its header keeps the lock picture where other columns would show an
  // arrow.
  EXPECT_EQ(header_icon(1), lock_icon);
  for (int column : {0, 2, 3})
    EXPECT_TRUE(model.headerData(column, Qt::Horizontal, Qt::DecorationRole).isNull()) << column;
  ClickHeader(3);
  EXPECT_FALSE(model.headerData(3, Qt::Horizontal, Qt::DecorationRole).isNull());
  // Sorting by another column puts an arrow there and must leave the lock picture in place.
  EXPECT_EQ(header_icon(1), lock_icon);
}

TEST_F(SearchRecFrameTest, PreviousAndNextMoveTheSelectionWithinTheList) {
  Insert({{"2024-05-01", "10:00:00"}, {"2024-05-01", "11:00:00"}, {"2024-05-01", "12:00:00"}});
  Period(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"));
  Search();
  const auto selected = [this] {
    std::vector<int> rows;
    for (const QModelIndex& index : List()->selectionModel()->selectedRows())
      rows.push_back(index.row());
    // Qt does not promise the order of selectedRows, so the rows are sorted before they are
    // compared.
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  Find<QAction>("NodeNext")->trigger();  // nothing selected, no focus row: nothing
  EXPECT_TRUE(selected().empty());
  // Selects the row through the selection model, without making it the current one; the next step
  // must then start from the selected row.
  List()->selectionModel()->select(Frame().Model().index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Find<QAction>("NodeNext")->trigger();
  EXPECT_THAT(selected(), ElementsAre(2));
  Find<QAction>("NodeNext")->trigger();  // the last row: nothing
  EXPECT_THAT(selected(), ElementsAre(2));
  Find<QAction>("NodePrevious")->trigger();
  // Moving replaces the selection instead of adding to it: row 2 is no longer selected once row 1
  // is.
  EXPECT_THAT(selected(), ElementsAre(1));
  Find<QAction>("NodeSelAll")->trigger();
  EXPECT_THAT(selected(), ElementsAre(0, 1, 2));
}

}  // namespace
}  // namespace kelvane::desktop::testing
