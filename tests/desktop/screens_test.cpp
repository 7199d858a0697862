// The screen tour: every page and dialog of the program, wired as the
// program wires them, over a few hundred recorded calls, in each shipped
// language on the screen the test program was given. A text that its
// widget cuts, a window that does not fit the screen, or (in English) a
// Chinese character fails the tour; a picture of each screen is kept under
// the test build's desktop-screenshots folder.
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeView>
#include <random>

#include "about_form.h"
#include "common_dialogs.h"
#include "core/accounts/users_table.h"
#include "core/config/language_file.h"
#include "core/db/agent_table.h"
#include "core/db/department_table.h"
#include "core/db/phone_book_table.h"
#include "core/records/statistics_report_text.h"
#include "desktop_fixture.h"
#include "dev_pro_form.h"
#include "disk_form.h"
#include "edit_call_comment_form.h"
#include "input_pass_form.h"
#include "line_prop_form.h"
#include "new_edit_addr_form.h"
#include "new_edit_agent_form.h"
#include "new_edit_user_form.h"
#include "program_windows.h"
#include "record_property_form.h"
#include "screen_check.h"
#include "search_rec_frame.h"
#include "search_result_model.h"
#include "sel_columns_form.h"
#include "sel_lang_form.h"
#include "simple_stat_frame.h"
#include "state_frame.h"
#include "statistic_frame.h"
#include "statistic_report.h"
#include "sys_settings_form.h"
#include "view_or_print_log_form.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;

// Bounds the waits for searches and statistics, which go on after the call that starts them;
// opening a dialog is waited for with kDeadlineMs instead.
constexpr int kTourDeadlineMs = 60000;
constexpr int kTourCalls = 300;

// Language names are written in their own script in every language.
bool IsLanguageName(const QObject& object) {
  // CjkTexts asks this for widgets, menus and actions alike, so the object name is the only thing
  // tested. A new widget or action that shows language names needs a name that matches, or the
  // English run reports it.
  const QString name = object.objectName();
  return name.startsWith(QLatin1String("NodeLang")) || name == QLatin1String("comboLang");
}

// Each test runs once for each language, with the language's name as its parameter. SetUp fills
// the data and opens the main window, the tests bring up one page or dialog after another, and
// Look does the checks and keeps the picture.
class ScreenTourTest : public DesktopTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    // The language and the seeded data have to be in place before the windows below are built.
    WriteSystemIni(std::string("[CommonInfo]\nLangName=") + GetParam() +
                   "\nShowLangSelAtStart=0\n[FuncControl]\nWebFuncEnable=1\nPhoneBookEnable=1\n");
    // Two boxes of four lines.
    device_.board_names = {"127.0.0.1", "127.0.0.2"};
    // The boxes' lines add up to the device's 8 channels, and Seed draws its channel numbers from
    // 1 to 8 to match.
    device_.board_channels = {4, 4};
    device_.channels = 8;
    Seed();
    window_ = std::make_unique<MainWindow>(recorder_, QStringList{QStringLiteral("sorvic")});
    windows_ = std::make_unique<ProgramWindows>(recorder_, users_, *window_, nullptr);
    window_->show();
    // Channels count from 0 here: channel 5 becomes "Sales desk 2" with Oliver Brown as its agent.
    // Seed counts from 1 and gives the same name to calls of channel 6, so lines and calls agree.
    for (int c = 0; c < state_->ChannelTable.ChannelCount.load(); ++c)
      state_->UpdateChannel(c, [c](core::AChanInfo& ch) {
        ch.LinePro.LineName = (c < 4 ? "Reception " : "Sales desk ") + std::to_string(c % 4 + 1);
        ch.DisplayName = ch.LinePro.LineName;
        ch.LinePro.AgentName = c % 2 == 0 ? "Anna Lindqvist" : "Oliver Brown";
      });
  }

  void TearDown() override {
    // The window is missing if SetUp ended before building it.
    if (window_) Leave(*window_);
  }

  // The parameter holds UTF-8 bytes. The result also names the folder that SavePicture puts the
  // pictures in.
  QString Language() const { return QString::fromUtf8(GetParam()); }
  bool English() const { return Language() == QLatin1String("English"); }

  // Calls over the last two weeks to today, agents in two departments,
  // contacts and web accounts.
  void Seed() {
    // The boxes as the settings' device tab lists them.
    home_.Write("tavo.ini",
                "[LocalIP]\nIP=127.0.0.1\nPort=8001\n[Network]\nConnMode=1\nCount=2\n"
                "IP1=127.0.0.1\nPort1=6000\nBoard1ChanCount=4\nSerial1=KV-0415-2207\n"
                "IP2=127.0.0.2\nPort2=6000\nBoard2ChanCount=4\nSerial2=KV-0415-2208\n");
    // The fixed seed gives the same sequence of numbers in each run, which keeps the pictures
    // comparable.
    std::mt19937 rng(43);
    // Gives 0 to n - 1, so below(14) reaches at most 13.
    const auto below = [&rng](unsigned n) { return static_cast<int>(rng() % n); };
    const char* agents[] = {"Anna Lindqvist", "Oliver Brown", "Mei Tanaka", "Jonas Weber"};
    const char* notes[] = {"", "", "call back tomorrow", "order 4711", ""};
    std::vector<core::ACallLogInfo> calls;
    // The dates are counted back from today, so the calls stay inside the pages' filter whenever
    // the test runs: the oldest is 13 days old and the filters start 14 days back.
    const QDate today = QDate::currentDate();
    for (int i = 0; i < kTourCalls; ++i) {
      core::ACallLogInfo r;
      r.Chan = 1 + below(8);
      r.LineID =
          (r.Chan <= 4 ? "Reception " : "Sales desk ") + std::to_string((r.Chan - 1) % 4 + 1);
      r.AgentID = std::to_string(1001 + below(4));
      r.AgentName = agents[below(4)];
      r.StartDate = ToUtf8(today.addDays(-below(14)).toString(QStringLiteral("yyyy-MM-dd")));
      // Starts lie between 08:00:00 and 17:59:59, so no call, at most 19:59 long, runs past
      // midnight.
      r.StartTime =
          ToUtf8(QTime(8 + below(10), below(60), below(60)).toString(QStringLiteral("HH:mm:ss")));
      r.DuringTime = ToUtf8(QTime(0, below(20), below(60)).toString(QStringLiteral("HH:mm:ss")));
      r.CallType = below(5);
      r.CallerID = "+44 20 7946 0" + std::to_string(100 + below(900));
      // About one call in three gets keys; like the empty notes, this mixes filled and blank
      // cells.
      r.DTMF = below(3) == 0 ? "1#" : "";
      r.Rings = below(6);
      r.CNote = notes[below(5)];
      r.WaveFilePath = "Data/" + r.StartDate + "/" + std::to_string(i) + ".wav";
      r.SeqID = std::to_string(880000 + i);
      r.VerID = 5;  // as the recorder files its calls
      calls.push_back(r);
    }
    ASSERT_EQ(recorder_.CallLog().InsertCallLogs(calls), 0);

    const fs::path agents_file = home_.path() / "System" / "Agents.dat";
    ASSERT_TRUE(core::InsertDepartment(agents_file, "Sales", "first floor"));
    ASSERT_TRUE(core::InsertDepartment(agents_file, "Customer service", ""));
    const auto departments = core::LoadDepartments(agents_file);
    // The agents below are spread over two departments by index, so both have to be there.
    ASSERT_TRUE(departments && departments->size() == 2u);
    // Agent 2, for example, gets the number 1003, the name Mei Tanaka and the first loaded
    // department. The numbers 1001 to 1004 are those drawn for the calls above.
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(core::InsertAgent(agents_file, {0, std::to_string(1001 + i), agents[i],
                                                (*departments)[i % 2].ID, "", ""}),
                core::AgentWrite::kDone);

    const fs::path book = home_.path() / "System" / "PhoneBook.dat";
    for (const core::Contact& c :
         {core::Contact{0, "Northwind Traders", "+44 20 7946 0101", "", "supplier"},
          core::Contact{0, "Harriet Jones", "+44 20 7946 0555", "+44 7700 900123", ""},
          core::Contact{0, "City Council", "+44 20 7946 0999", "", "front desk"}})
      ASSERT_TRUE(core::InsertContact(book, c));

    for (const char* name : {"supervisor", "anna"}) {
      core::UserRow row;
      row.UserName = name;
      row.SearchRight = "1,2,3,4";
      row.Comment = "night shift";
      ASSERT_EQ(users_.SaveUser(row, "secret"), core::UsersTable::Write::kDone);
    }
  }

  // Checks what `shown` shows and keeps a picture of `picture` (the window
  // around it by default).
  void Look(QWidget& shown, const QString& name, QWidget* picture = nullptr) {
    // Adds the screen's name to the messages of failures in this scope.
    SCOPED_TRACE(name.toStdString());
    // Handling one event can post others, such as a layout change that leads to a resize, so a
    // single round could leave sizes unsettled when they are measured.
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
    const std::string screen = name.toStdString();
    // EXPECT lets the function go on after a fault, so the other checks still run and the picture
    // is saved for the failing screen too.
    const auto expect_none = [&screen](const char* what, const std::vector<std::string>& faults) {
      EXPECT_TRUE(faults.empty()) << what << " on " << screen << ":" << Listed(faults);
    };
    expect_none("cut texts", CutTexts(shown));
    // In the Chinese run such characters are what the program should show, so only the English run
    // looks for them.
    if (English()) expect_none("Chinese texts", CjkTexts(shown, IsLanguageName));
    // The limits of the screen mean something only for a top-level window, not for a widget inside
    // one.
    if (shown.isWindow()) expect_none("too large", OutOfScreen(shown));
    SavePicture(picture != nullptr ? *picture : *shown.window(), Language(), name);
  }

  // Opens `dialog` through `open` (which may run it modally), looks at it
  // once it shows, and closes it.
  void LookAtDialog(QDialog& dialog, const QString& name, const std::function<void()>& open,
                    const std::function<void()>& while_open = {}) {
    // The callback has to be set up before `open`: exec() does not return until the dialog closes,
    // and it is the callback that closes it. While the dialog shows, `while_open` runs first, so a
    // test can choose a tab before Look measures it.
    bool looked = false;
    WhenShown(dialog, [&] {
      if (while_open) while_open();
      Look(dialog, name);
      looked = true;
      dialog.reject();
    });
    open();
    // After a modal run `looked` is already true and this returns at once. For a dialog opened
    // with show() it keeps events going until the callback has run, and fails the test if the
    // dialog never appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return looked; }, kDeadlineMs)) << name.toStdString();
    // Closes a dialog that is still open, so that it does not stay over the next screen.
    if (dialog.isVisible()) dialog.reject();
  }

  // The report's own texts, its file and its chart as the first page draws it.
  void LookAtReport(const StatisticReport& report) {
    // These texts are strings and not widgets, so CjkTexts cannot find them; they are tested one
    // by one with HasCjk.
    if (English()) {
      const core::records::ReportTexts& t = report.Texts();
      std::vector<std::string> texts = {t.title,   t.options,     t.period,
                                        t.objects, t.value_title, t.axis_title};
      for (const auto* lines : {&t.bucket_names, &t.details, &t.totals})
        texts.insert(texts.end(), lines->begin(), lines->end());
      const std::vector<std::string> csv = report.CsvLines();
      texts.insert(texts.end(), csv.begin(), csv.end());
      std::vector<std::string> chinese;
      for (const std::string& text : texts)
        if (HasCjk(ToQString(text))) chinese.push_back(text);
      EXPECT_TRUE(chinese.empty()) << "Chinese texts in the report:" << Listed(chinese);
    }
    // The view takes ownership of the chart it is given, hence release(); keeping the unique_ptr
    // as owner would delete the chart twice.
    QChartView chart(report.MakeChart().release());
    // The name identifies the view in fault lines, which would otherwise show its class name.
    chart.setObjectName(QStringLiteral("reportChart"));
    chart.resize(StatisticReport::ChartSize());
    chart.show();
    // The view has no parent and is a window of its own, so Look also compares it with the screen.
    Look(chart, QStringLiteral("statistics_report_chart"), &chart);
  }

  template <class Page>
  Page& ShowPage(int number) {
    window_->ShowPage(number);
    // The number and the type have to belong together: the cast gives null for a page of another
    // type, and the expectation then fails.
    auto* page = dynamic_cast<Page*>(window_->Page(number));
    EXPECT_NE(page, nullptr);
    return *page;
  }

  // The lambda reads the settings when it is called, not when the table is built, so later changes
  // to them are seen.
  core::UsersTable users_{home_.path(), [this] { return state_->SystemSettings.get()->DBInfo; },
                          recorder_.CallLog(), 1000};
  // Members are destroyed in reverse order, so `windows_`, which is built on the main window, goes
  // before it. Keep the two in this order.
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ProgramWindows> windows_;
};

TEST_P(ScreenTourTest, ThePagesFitTheScreenAndShowTheirTextsWhole) {
  // The status bar's panes (the free space and the recording folder) and
  // the lines, as the timers show them.
  window_->SecondTimerTick();
  auto& live = ShowPage<TStateFrame>(kPageLiveView);
  live.RefreshStates();
  Look(*window_, QStringLiteral("main_window"));
  // The icon view is switched on for one picture and off again, so the page is left as it was
  // found.
  live.SetIconView(true);
  Look(*window_, QStringLiteral("live_view_icons"));
  live.SetIconView(false);

  auto& search = ShowPage<TSearchRecFrame>(kPageSearch);
  auto* from = Find<QDateEdit>(search, "DTDateFrom");
  // The date field is enabled by hand before the date is set, so the search covers the whole span
  // of seeded calls.
  from->setEnabled(true);
  from->setDate(QDate::currentDate().addDays(-14));
  search.RunSearch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !search.Searching(); }, kTourDeadlineMs));
  // An empty result list would pass the check for cut texts without anything having been measured.
  ASSERT_GT(search.Model().rowCount(), 0);
  Look(*window_, QStringLiteral("search"));

  auto& simple = ShowPage<TSimpleStatFrame>(kPageSimpleStat);
  Find<QDateEdit>(simple, "DTDateFrom")->setDate(QDate::currentDate().addDays(-14));
  simple.RunStatistics();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !simple.Counting(); }, kTourDeadlineMs));
  Look(*window_, QStringLiteral("simple_statistics"));

  auto& report = ShowPage<TMyStatisticFrame>(kPageStatistic);
  Find<QDateEdit>(report, "DTDateFrom")->setDate(QDate::currentDate().addDays(-14));
  report.StatisticClick();
  // The preview and the report taken below need the finished analysis, so the test stops here if
  // it does not come in time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return report.Analysed(); }, kTourDeadlineMs));
  report.Preview();
  Look(*window_, QStringLiteral("statistics_report"));
  LookAtReport(*report.Report());
  // Only the tab in front counts as shown, so the second one needs its own look.
  Find<QTabWidget>(report, "pageStatistic")->setCurrentIndex(1);
  Look(*window_, QStringLiteral("statistics_report_data"));

  ShowPage<MainPage>(kPageUsers);
  Look(*window_, QStringLiteral("web_users"));
  auto& agents = ShowPage<MainPage>(kPageAgents);
  auto* agent_tabs = Find<QTabWidget>(agents, "PageControl1");
  // The pages are brought to the front one by one, because ShownWidgets leaves out hidden ones.
  // The page's object name goes into the picture's name, so each needs a different one.
  for (int tab = 0; agent_tabs != nullptr && tab < agent_tabs->count(); ++tab) {
    agent_tabs->setCurrentIndex(tab);
    Look(*window_, QStringLiteral("agents_%1").arg(agent_tabs->widget(tab)->objectName()));
  }
  ShowPage<MainPage>(kPagePhoneBook);
  Look(*window_, QStringLiteral("phone_book"));
}

TEST_P(ScreenTourTest, TheDialogsFitTheScreenAndShowTheirTextsWhole) {
  MainWindow& w = *window_;
  LookAtDialog(w.Conf(), QStringLiteral("exit_question"), [&w] { w.RequestExit(); });
  // exec() by itself brings no question, so the text is set first.
  w.MultiConf().SetQuestion(
      QString::fromUtf8((*state_->Texts.get())[core::TextId::LogConfirmOverwrite].c_str()));
  LookAtDialog(w.MultiConf(), QStringLiteral("overwrite_question"), [&w] { w.MultiConf().exec(); });
  LookAtDialog(w.Msg(), QStringLiteral("message"), [&] {
    w.Msg().ShowModal(ToQString((*state_->Texts.get())[core::TextId::MsgBoxError]),
                      ToQString((*state_->Texts.get())[core::TextId::LogOperationFail]));
  });
  LookAtDialog(w.About(), QStringLiteral("about"), [&w] { w.About().exec(); });
  LookAtDialog(w.SelLang(), QStringLiteral("language_choice"), [&w] {
    // The list holds a Chinese name in the English run as well; it passes there only because
    // IsLanguageName leaves out the widgets that show language names.
    w.SelLang().SetLanguages({QStringLiteral("English"), QStringLiteral("简体中文")},
                             QStringLiteral("English"));
    w.SelLang().exec();
  });
  LookAtDialog(w.InputPass(), QStringLiteral("password"),
               [&w] { w.InputPass().Run(InputPassForm::kLogin); });
  LookAtDialog(w.SelColumns(), QStringLiteral("call_columns"), [&w] { w.NodeColumnsClick(); });
  LookAtDialog(w.SelColumns(), QStringLiteral("monitor_columns"), [&w] { w.NodeMonColsClick(); });
  LookAtDialog(w.Progress(), QStringLiteral("progress"), [&] {
    // Unlike exec(), show() returns at once, so the text and the 40 percent can be set after it.
    w.Progress().show();
    w.Progress().SetStatusText(
        ToQString((*state_->Texts.get())[core::TextId::LogOnExportingFiles]));
    w.Progress().SetPercent(40);
  });
  LookAtDialog(windows_->LineProperties(), QStringLiteral("line_properties"),
               [this] { EditLineProperties(windows_->LineProperties(), 0); });
  LookAtDialog(windows_->DeviceProperties(), QStringLiteral("device_properties"),
               [this] { EditDeviceProperties(windows_->DeviceProperties(), 0); });
  LookAtDialog(windows_->LogViewer(), QStringLiteral("log_viewer"),
               [this] { windows_->LogViewer().exec(); });
  LookAtDialog(windows_->DiskSpace(), QStringLiteral("disk_space"),
               [this] { windows_->DiskSpace().exec(); });

  auto& search = *dynamic_cast<TSearchRecFrame*>(window_->Page(kPageSearch));
  Find<QDateEdit>(search, "DTDateFrom")->setDate(QDate::currentDate().addDays(-14));
  search.RunSearch();
  // The dialogs below work on a call in the list, so the results have to be there before a row is
  // made current.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !search.Searching(); }, kTourDeadlineMs));
  window_->ShowPage(kPageSearch);
  auto* calls = Find<QTreeView>(search, "lvCalls");
  // The actions for properties and notes act on the current row, so one is chosen first; the calls
  // from Seed make sure that row 0 exists.
  calls->setCurrentIndex(search.Model().index(0, 0));
  LookAtDialog(w.RecLogProperty(), QStringLiteral("record_properties"),
               [&] { Find<QAction>(search, "NodeProperty")->trigger(); });
  LookAtDialog(w.EditCallLogComment(), QStringLiteral("call_note"),
               [&] { Find<QAction>(search, "NodeEditNotes")->trigger(); });

  ShowPage<MainPage>(kPageAgents);
  // Three pages have a button named "btnNew", so the search starts at the page and not at the
  // window, where it could find another page's button.
  LookAtDialog(windows_->AgentEditor(), QStringLiteral("agent"),
               [this] { Find<QPushButton>(*window_->Page(kPageAgents), "btnNew")->click(); });
  ShowPage<MainPage>(kPageUsers);
  LookAtDialog(windows_->UserEditor(), QStringLiteral("web_user"),
               [this] { Find<QPushButton>(*window_->Page(kPageUsers), "btnNew")->click(); });
  ShowPage<MainPage>(kPagePhoneBook);
  LookAtDialog(windows_->ContactEditor(), QStringLiteral("contact"),
               [this] { Find<QPushButton>(*window_->Page(kPagePhoneBook), "btnNew")->click(); });
}

TEST_P(ScreenTourTest, EverySettingsTabFitsTheScreenAndShowsItsTextsWhole) {
  TSysSettingsForm& settings = windows_->Settings();
  auto* tabs = Find<QTabWidget>(settings, "PageControlSettings");
  ASSERT_NE(tabs, nullptr);
  // The tabs are remembered by object name rather than by index, so a name still finds its page if
  // the position of the tabs changes between openings.
  QStringList names;
  for (int tab = 0; tab < tabs->count(); ++tab)
    if (tabs->isTabVisible(tab)) names << tabs->widget(tab)->objectName();
  // The dialog is opened afresh for each tab, and LookAtDialog closes it after the look. The tab
  // is chosen in the second function, which runs when the dialog already shows, so whatever
  // opening it selects is overridden.
  for (const QString& tab : names)
    LookAtDialog(
        settings, QStringLiteral("settings_") + tab,
        [&] {
          settings.ApplyFeatureSwitches();
          settings.exec();
        },
        [&] { tabs->setCurrentWidget(tabs->findChild<QWidget*>(tab)); });
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenTourTest, ::testing::Values("English", "简体中文"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // GoogleTest allows only ASCII letters, digits and underscores in these
                           // names, so the parameter itself cannot be used. Index 0 is "English"
                           // and any other "Chinese"; a third language needs a name of its own, as
                           // the names must differ.
                           return std::string(info.index == 0 ? "English" : "Chinese");
                         });

}  // namespace
}  // namespace kelvane::desktop::testing
