// The agents page and the agent dialog on a real Agents.dat.
#include "agent_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeView>
#include <optional>
#include <string>
#include <vector>

#include "agent_list_model.h"
#include "common_dialogs.h"
#include "core/config/language_file.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/db/agent_table.h"
#include "core/db/department_table.h"
#include "core/seating/seating_templates.h"
#include "department_list_model.h"
#include "desktop_fixture.h"
#include "language_applier.h"
#include "new_edit_agent_form.h"
#include "platform/ini_file.h"
#include "qt_text.h"
#include "seat_list_model.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Base of all tests here: it collects core log lines, builds the page on first use and shares one
// dialog between the page and the test. Helpers find widgets by object name, so renaming a
// component breaks them.
class AgentFrameTest : public DesktopTest {
 protected:
  void SetUp() override {
    state_->logs.SetOnCoreLogLine([this](const std::string& line) { log_.push_back(line); });
  }
  // The callback holds this fixture, and state_ belongs to the base class and outlives log_, so it
  // must be removed before log_ is destroyed.
  void TearDown() override { state_->logs.SetOnCoreLogLine({}); }

  // Sales and Support, and three agents: two in Sales, one in Support.
  void Seed() {
    // A failed ASSERT leaves only Seed, not the calling test, which then runs on with whatever was
    // stored so far.
    ASSERT_TRUE(core::InsertDepartment(file_, "Sales", "floor 1"));
    ASSERT_TRUE(core::InsertDepartment(file_, "Support", ""));
    const auto departments = core::LoadDepartments(file_);
    ASSERT_TRUE(departments && departments->size() == 2u);
    const long long sales = (*departments)[0].ID;
    const long long support = (*departments)[1].ID;
    for (const core::AgentRecord& a :
         {core::AgentRecord{0, "1001", "Zhang", sales, "10.0.0.1", "day"},
          core::AgentRecord{0, "1002", "Anna", sales, "", ""},
          core::AgentRecord{0, "2001", "Bob", support, "", "night"}})
      ASSERT_EQ(core::InsertAgent(file_, a), core::AgentWrite::kDone);
  }

  TMyAgentFrame& Page() {
    // Built on the first call so that a test can prepare files and settings before the page reads
    // them. InitFrame runs once per page.
    if (!page_) {
      page_ = std::make_unique<TMyAgentFrame>(recorder_, form_);
      page_->InitFrame();
    }
    return *page_;
  }
  QTreeView* AgentView() { return Find<QTreeView>(Page(), "lvAgent"); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(Page(), name); }
  QString Cell(int row, int column) {
    return Page().Agents().data(Page().Agents().index(row, column)).toString();
  }
  QString Status() { return Find<QStatusBar>(Page(), "StatusBar1")->currentMessage(); }
  void Search() { Button("btnSearch")->click(); }

  void SelectAgents(std::initializer_list<int> rows) {
    QItemSelection selection;
    // Each row is selected across all its columns, and ClearAndSelect drops the earlier selection,
    // so the given rows are exactly the selected ones.
    for (int r : rows)
      selection.select(Page().Agents().index(r, 0),
                       Page().Agents().index(r, AgentListModel::kColumnCount - 1));
    AgentView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  }
  void SelectDepartment(int row) {
    auto* view = Find<QTreeView>(Page(), "lvDepart");
    view->selectionModel()->select(
        QItemSelection(Page().Departments().index(row, 0), Page().Departments().index(row, 2)),
        QItemSelectionModel::ClearAndSelect);
  }
  // Answers the next message with OK and keeps its text.
  void ExpectMessage(MsgForm& msg, std::optional<QString>& text) {
    // Must be called before the click that raises the message, because that click does not return
    // until the message is answered. Both arguments are held by reference and must outlive it.
    WhenShown(msg, [&msg, &text] {
      text = Shown(msg);
      Find<QPushButton>(msg, "btnSure")->click();
    });
  }
  // Runs `act` in the agent dialog once it shows, then leaves it with Cancel
  // unless `act` closed it; true when it was still open then.
  bool InDialog(const std::function<void()>& open, const std::function<void()>& act) {
    // The callback is registered first, since open() blocks while the dialog is up. It writes this
    // local, which is read only after open() returns, and it stays false if act closed the dialog.
    bool still_open = false;
    WhenShown(form_, [&] {
      act();
      still_open = form_.isVisible();
      if (still_open) Find<QPushButton>(form_, "btnCancel")->click();
    });
    open();
    return still_open;
  }

  fs::path file_ = home_.path() / "System" / "Agents.dat";
  TFormNewEditAgent form_{*state_};
  // Declared after form_, so the page is destroyed while the dialog it was built with still
  // exists.
  std::unique_ptr<TMyAgentFrame> page_;
  std::vector<std::string> log_;
};

TEST_F(AgentFrameTest, SearchFillsTheListAndTheStatusBar) {
  Seed();
  EXPECT_EQ(Page().Agents().rowCount(), 0);  // empty until the first search
  EXPECT_FALSE(Button("btnSearchParams")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(Page(), "editName")->isEnabled());
  Search();
  ASSERT_EQ(Page().Agents().rowCount(), 3);
  EXPECT_EQ(Status(), QStringLiteral("共找到 3 条记录"));
  // By department, then name.
  EXPECT_EQ(Cell(0, 1), QStringLiteral("Anna"));
  // Anna (1002) comes before Zhang (1001) within Sales, which shows that the agent number does not
  // decide the order.
  EXPECT_EQ(Cell(1, 0), QStringLiteral("1001"));
  EXPECT_EQ(Cell(1, 2), QStringLiteral("Sales"));
  EXPECT_EQ(Cell(1, 3), QStringLiteral("10.0.0.1"));
  EXPECT_EQ(Cell(1, 4), QStringLiteral("day"));
  EXPECT_EQ(Cell(2, 2), QStringLiteral("Support"));

  Find<QCheckBox>(Page(), "checkByDepartment")->setChecked(true);
  auto* departments = Find<QComboBox>(Page(), "comboDepartment");
  EXPECT_TRUE(departments->isEnabled());
  departments->setCurrentIndex(departments->findText(QStringLiteral("Sales")));
  Find<QCheckBox>(Page(), "checkByName")->setChecked(true);
  // The name is trimmed and matched anywhere without regard to case: "an" is found in both "Anna"
  // and "Zhang".
  Find<QLineEdit>(Page(), "editName")->setText(QStringLiteral(" an "));
  Search();
  ASSERT_EQ(Page().Agents().rowCount(), 2);  // Anna and Zhang
  EXPECT_EQ(Status(), QStringLiteral("共找到 2 条记录"));
  // Bob exists but is in Support, and the department filter still says Sales, so no row shows that
  // both conditions must hold.
  Find<QLineEdit>(Page(), "editName")->setText(QStringLiteral("Bob"));
  Search();
  EXPECT_EQ(Page().Agents().rowCount(), 0);
  EXPECT_EQ(Status(), QStringLiteral("共找到 0 条记录"));

  Button("btnClosePanelParam")->click();
  // isHidden reports the explicit hide. isVisible would also be false whenever the page itself is
  // not on screen.
  EXPECT_TRUE(Find<QWidget>(Page(), "panelParam")->isHidden());
  EXPECT_TRUE(Button("btnSearchParams")->isEnabled());
}

TEST_F(AgentFrameTest, DeletingThreeSelectedAgentsAsksWithTheCountAndLogsIt) {
  Seed();
  Search();
  EXPECT_FALSE(Button("btnDel")->isEnabled());
  SelectAgents({0, 1, 2});
  EXPECT_TRUE(Button("btnDel")->isEnabled());
  QString question;
  // Registered before the click, because the delete handler waits inside the question until it is
  // answered.
  WhenShown(Page().Conf(), [&] {
    question = Shown(Page().Conf());
    Find<QPushButton>(Page().Conf(), "btnSure")->click();
  });
  Button("btnDel")->click();
  // Three rows use the text with a count, filled with 3; the single-row delete in the next test
  // expects a different text without one.
  EXPECT_EQ(question, ToQString(core::FormatText(
                          core::TextDefault(core::TextId::LogConfirmDelRecords), {3})));
  EXPECT_EQ(Page().Agents().rowCount(), 0);
  EXPECT_EQ(Status(), QStringLiteral("共找到 0 条记录"));
  // ElementsAre with one matcher also demands that there is exactly one log line for the three
  // agents.
  EXPECT_THAT(log_, ::testing::ElementsAre(HasSubstr("删除掉 3 条座席信息")));
  EXPECT_TRUE(Page().AgentsChanged());
  // Reads the file again, since an empty list on the page would not prove that the rows left the
  // store.
  const auto left = core::SearchAgents(file_, {});
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
}

TEST_F(AgentFrameTest, AFailedDeleteRemovesNoRow) {
  Seed();
  Search();
  SelectAgents({1});
  // A folder in place of the file makes opening fail for any user, whereas removed permissions
  // would not stop a test run as root.
  fs::remove(file_);
  fs::create_directory(file_);  // the file cannot be opened any more
  WhenShown(Page().Conf(), [&] {
    EXPECT_EQ(Shown(Page().Conf()), Default(core::TextId::LogConfirmDelRecord));
    Find<QPushButton>(Page().Conf(), "btnSure")->click();
  });
  // Two windows follow one click, first the question and then the failure message, so both
  // handlers have to be in place before it.
  std::optional<QString> message;
  ExpectMessage(Page().Msg(), message);
  Button("btnDel")->click();
  // An optional that was never set equals no text, so this also fails if no message appeared.
  EXPECT_EQ(message, Default(core::TextId::LogOperationFail));
  EXPECT_EQ(Page().Agents().rowCount(), 3);
  EXPECT_TRUE(log_.empty());
}

// Typing and pasting are checked differently: bad keys are dropped one by one, so "12ab3." leaves
// "123", while a paste with any bad character is refused whole, so "1a2" leaves an empty box.
struct ValidatorCase {
  const char* box;
  const char* typed;
  const char* kept_typed;
  const char* pasted;
  const char* kept_pasted;
};

class AgentValidatorTest : public AgentFrameTest,
                           public ::testing::WithParamInterface<ValidatorCase> {};

TEST_P(AgentValidatorTest, TypedAndPastedTextIsChecked) {
  const ValidatorCase& c = GetParam();
  auto* edit = Find<QLineEdit>(form_, c.box);
  edit->clear();
  QTest::keyClicks(edit, QLatin1String(c.typed));
  EXPECT_EQ(edit->text(), QLatin1String(c.kept_typed));
  // Cleared again so that a refused paste shows as an empty box rather than as the typed text.
  edit->clear();
  QApplication::clipboard()->setText(QLatin1String(c.pasted));
  edit->paste();
  EXPECT_EQ(edit->text(), QLatin1String(c.kept_pasted));
}

// "007" must keep its zeros, as an agent number is text and not a value. In the address case both
// the "x" and the trailing space are dropped.
INSTANTIATE_TEST_SUITE_P(
    Boxes, AgentValidatorTest,
    ::testing::Values(ValidatorCase{"editAgentID", "12ab3.", "123", "1a2", ""},
                      ValidatorCase{"editAgentID", "007", "007", "4711", "4711"},
                      ValidatorCase{"editIPAddress", "10.0.x0.1 ", "10.0.0.1", "10.0.0.x", ""},
                      ValidatorCase{"editIPAddress", "a", "", "192.168.1.20", "192.168.1.20"}));

TEST_F(AgentFrameTest, AnEmptyNameKeepsTheDialogOpen) {
  std::optional<QString> message;
  const bool open =
      InDialog([this] { Button("btnNew")->click(); },
               [&] {
                 EXPECT_EQ(form_.windowTitle(), QStringLiteral("新建座席信息"));
                 // The number is filled in so that the blank name is the only thing left to
                 // complain about.
                 Find<QLineEdit>(form_, "editAgentID")->setText(QStringLiteral("1001"));
                 Find<QLineEdit>(form_, "editAgentName")->setText(QStringLiteral("   "));
                 ExpectMessage(form_.Msg(), message);
                 Find<QPushButton>(form_, "btnSure")->click();
               });
  EXPECT_TRUE(open);
  EXPECT_EQ(message, QStringLiteral("请输入座席姓名!"));
  // Seed was not called, so the file does not exist yet, and its absence afterwards proves that
  // nothing was written.
  EXPECT_FALSE(fs::exists(file_));
}

// The agents show when the page opens, without a search.
TEST_F(AgentFrameTest, ThePageShowsTheAgentsWhenItOpens) {
  Seed();
  Page().ShowFrame();
  ASSERT_EQ(Page().Agents().rowCount(), 3);
  QStringList names{Cell(0, 1), Cell(1, 1), Cell(2, 1)};
  // Sorted because this test is only about which agents show, not in what order.
  names.sort();
  EXPECT_EQ(names,
            QStringList({QStringLiteral("Anna"), QStringLiteral("Bob"), QStringLiteral("Zhang")}));
  EXPECT_EQ(Status(), QStringLiteral("共找到 3 条记录"));
}

TEST_F(AgentFrameTest, ANewAgentIsStoredWithItsDepartment) {
  Seed();
  const bool open =
      InDialog([this] { Button("btnNew")->click(); },
               [&] {
                 Find<QLineEdit>(form_, "editAgentID")->setText(QStringLiteral("3001"));
                 // The spaces here and the line break in the comment below must be gone from the
                 // stored row.
                 Find<QLineEdit>(form_, "editAgentName")->setText(QStringLiteral(" Cai "));
                 auto* combo = Find<QComboBox>(form_, "comboDepartment");
                 // An index of -1 means that a new agent starts with no department chosen.
                 EXPECT_EQ(combo->currentIndex(), -1);
                 combo->setCurrentIndex(combo->findText(QStringLiteral("Support")));
                 Find<QPlainTextEdit>(form_, "memoComment")->setPlainText(QStringLiteral("new\n"));
                 Find<QPushButton>(form_, "btnSure")->click();
               });
  EXPECT_FALSE(open);
  // No search has run in this test, so these four rows come from the page refreshing itself after
  // the dialog was accepted.
  ASSERT_EQ(Page().Agents().rowCount(), 4);  // shown at once
  EXPECT_EQ(Cell(3, 0), QStringLiteral("3001"));
  EXPECT_EQ(Cell(3, 1), QStringLiteral("Cai"));
  EXPECT_EQ(Cell(3, 2), QStringLiteral("Support"));
  EXPECT_EQ(Cell(3, 4), QStringLiteral("new"));
}

TEST_F(AgentFrameTest, RenamingADepartmentShowsAtOnceAndInTheAgentsAfterTheNextSearch) {
  Seed();
  Search();
  EXPECT_EQ(Cell(0, 2), QStringLiteral("Sales"));
  auto* tabs = Find<QTabWidget>(Page(), "PageControl1");
  tabs->setCurrentWidget(Find<QWidget>(Page(), "tabDepartment"));
  // Row 0 is Sales, the first department Seed stores.
  SelectDepartment(0);
  Find<QLineEdit>(Page(), "editDepartName")->setText(QStringLiteral("Sales East"));
  Find<QLineEdit>(Page(), "editDepartComment")->setText(QStringLiteral("floor 2"));
  std::optional<QString> message;
  ExpectMessage(Page().Msg(), message);
  Button("btnEditDepart")->click();
  EXPECT_EQ(message, Default(core::TextId::LogOperationDone));
  EXPECT_EQ(Page().Departments().data(Page().Departments().index(0, 1)).toString(),
            QStringLiteral("Sales East"));
  EXPECT_EQ(Page().Departments().data(Page().Departments().index(0, 2)).toString(),
            QStringLiteral("floor 2"));
  // The edit boxes are emptied after a successful change.
  EXPECT_TRUE(Find<QLineEdit>(Page(), "editDepartName")->text().isEmpty());
  // The agent rows keep the department name they were loaded with, so the old name stays until the
  // next search.
  EXPECT_EQ(Cell(0, 2), QStringLiteral("Sales"));
  tabs->setCurrentWidget(Find<QWidget>(Page(), "tabAgentInfo"));
  // findText gives -1 when the text is missing, so any index from 0 up means the search box has
  // picked up the new name.
  EXPECT_GE(Find<QComboBox>(Page(), "comboDepartment")->findText(QStringLiteral("Sales East")), 0);
  Search();
  EXPECT_EQ(Cell(0, 2), QStringLiteral("Sales East"));
}

TEST_F(AgentFrameTest, DepartmentsAreAddedAndDeletedWithoutReusingIDs) {
  // Called only for its effect, building the page before its widgets are looked up.
  Page();
  EXPECT_FALSE(Button("btnNewDepart")->isEnabled());
  auto* name = Find<QLineEdit>(Page(), "editDepartName");
  std::optional<QString> message;
  name->setText(QStringLiteral("  "));
  EXPECT_FALSE(Button("btnNewDepart")->isEnabled());
  ExpectMessage(Page().Msg(), message);
  // click() does nothing on a disabled button, so the handler is called directly to reach its own
  // check for a blank name.
  Page().btnNewDepartClick();
  EXPECT_EQ(message, QStringLiteral("部门名称不能为空!"));
  for (const char* department : {"Sales", "Support"}) {
    name->setText(QLatin1String(department));
    // This click works only if typing the name enabled the button, so the row count below checks
    // that too.
    Button("btnNewDepart")->click();
  }
  ASSERT_EQ(Page().Departments().rowCount(), 2);
  // Kept before the delete, as the row that holds it is about to go.
  const long long support = Page().Departments().Departments()[1].ID;
  SelectDepartment(1);
  WhenShown(Page().Conf(), [&] { Find<QPushButton>(Page().Conf(), "btnSure")->click(); });
  // Without the reset, the text of the earlier message would still be there if no new one came.
  message.reset();
  ExpectMessage(Page().Msg(), message);
  Button("btnDelDepart")->click();
  EXPECT_EQ(message, Default(core::TextId::LogOperationDone));
  name->setText(QStringLiteral("Service"));
  Button("btnNewDepart")->click();
  ASSERT_EQ(Page().Departments().rowCount(), 2);
  // The first column shows the position in the list, not the ID: Service is number 2 although its
  // ID is higher than the one Support had.
  EXPECT_EQ(Page().Departments().data(Page().Departments().index(1, 0)).toString(),
            QStringLiteral("2"));
  // Agents refer to their department by ID, so handing a deleted ID to a new department could
  // attach old agents to it.
  EXPECT_GT(Page().Departments().Departments()[1].ID, support);
  EXPECT_EQ(Page().DepartIDOfName(QStringLiteral("Support")), -1);
}

TEST_F(AgentFrameTest, AnAgentMovedToAnotherDepartmentShowsItWhenEditedAgain) {
  Seed();
  Search();
  SelectAgents({0});  // Anna, Sales
  bool open =
      InDialog([this] { Button("btnEdit")->click(); },
               [&] {
                 EXPECT_EQ(form_.windowTitle(), QStringLiteral("编辑座席信息"));
                 auto* combo = Find<QComboBox>(form_, "comboDepartment");
                 EXPECT_EQ(combo->currentText(), QStringLiteral("Sales"));
                 EXPECT_EQ(Find<QLineEdit>(form_, "editAgentID")->text(), QStringLiteral("1002"));
                 combo->setCurrentIndex(combo->findText(QStringLiteral("Support")));
                 Find<QPushButton>(form_, "btnSure")->click();
               });
  EXPECT_FALSE(open);
  // The edited row is updated where it stands. It moves to its sorted place only with the next
  // search, which is why Anna is still at row 0.
  EXPECT_EQ(Cell(0, 2), QStringLiteral("Support"));
  EXPECT_EQ(Page().Agents().At(0).DepartID, Page().DepartIDOfName(QStringLiteral("Support")));
  QString shown;
  // Opened again without a search or a new selection, so the dialog must be filled from the
  // updated row and the selection must have survived.
  open = InDialog([this] { Button("btnEdit")->click(); },
                  [&] { shown = Find<QComboBox>(form_, "comboDepartment")->currentText(); });
  EXPECT_TRUE(open);
  EXPECT_EQ(shown, QStringLiteral("Support"));
  Search();
  // The order is now Zhang in Sales, then Anna and Bob in Support, which puts Anna at row 1.
  EXPECT_EQ(Cell(1, 1), QStringLiteral("Anna"));  // now first of Support
  EXPECT_EQ(Cell(1, 2), QStringLiteral("Support"));
}

// One way a save can fail. `what` becomes the test name suffix, so it may hold only letters,
// digits and underscores.
struct FailedWriteCase {
  const char* what;
  bool is_new;
  bool file_replaced_by_folder;
  const char* agent_id;
  core::TextId message;
};

class AgentWriteFailureTest : public AgentFrameTest,
                              public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(AgentWriteFailureTest, TheFailureIsShownAndTheDialogStaysOpen) {
  const FailedWriteCase& c = GetParam();
  Seed();
  Search();
  SelectAgents({0});  // Anna, 1002
  // Done after the search, so the page already shows its rows when the file becomes unreadable.
  if (c.file_replaced_by_folder) {
    fs::remove(file_);
    fs::create_directory(file_);
  }
  std::optional<QString> message;
  const bool open =
      InDialog([&] { Button(c.is_new ? "btnNew" : "btnEdit")->click(); },
               [&] {
                 Find<QLineEdit>(form_, "editAgentID")->setText(QLatin1String(c.agent_id));
                 Find<QLineEdit>(form_, "editAgentName")->setText(QStringLiteral("Changed"));
                 ExpectMessage(form_.Msg(), message);
                 Find<QPushButton>(form_, "btnSure")->click();
               });
  EXPECT_TRUE(open);
  EXPECT_EQ(message, Default(c.message));
  // The typed name "Changed" must not reach the list when the save fails.
  EXPECT_EQ(Cell(0, 1), QStringLiteral("Anna"));
  // With a folder in place of the file nothing can be read back. In the other cases a count of 3
  // shows that no row was added.
  if (!c.file_replaced_by_folder) {
    const auto all = core::SearchAgents(file_, {});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
  }
}

// In the folder cases the number is free (3001) or Anna's own (1002), so only the file can be at
// fault. The taken numbers belong to Bob (2001) and Zhang (1001).
INSTANTIATE_TEST_SUITE_P(
    Writes, AgentWriteFailureTest,
    ::testing::Values(
        FailedWriteCase{"new_into_a_folder", true, true, "3001", core::TextId::LogOperationFail},
        FailedWriteCase{"edit_into_a_folder", false, true, "1002", core::TextId::LogOperationFail},
        FailedWriteCase{"new_with_a_taken_number", true, false, "2001",
                        core::TextId::LogNumberAlreadyExist},
        FailedWriteCase{"edit_to_a_taken_number", false, false, "1001",
                        core::TextId::LogNumberAlreadyExist}),
    [](const ::testing::TestParamInfo<FailedWriteCase>& info) { return info.param.what; });

TEST_F(AgentFrameTest, TheLanguageFilesTranslateEveryComponent) {
  const fs::path lang = fs::path(KELVANE_SOURCE_DIR) / "resources" / "Lang";
  // English has to come last, because the caption check after the loop expects its text.
  for (const char* name : {"简体中文", "English"}) {
    SCOPED_TRACE(name);
    core::TLanguageFile language;
    ASSERT_TRUE(language.SetFileName(lang / (std::string(name) + ".ini")));
    // The whole section applied: translation stops at a component the window lacks.
    for (QWidget* window : {static_cast<QWidget*>(&Page()), static_cast<QWidget*>(&form_)})
      ExpectSectionApplies(*window, language);
    Page().TranslateCaptions(language);
    form_.TranslateCaptions(language);
    const auto header = [this](const char* view, int section) {
      return Find<QTreeView>(Page(), view)->model()->headerData(section, Qt::Horizontal);
    };
    EXPECT_EQ(header("lvAgent", 4).toString(), ToQString(language.GetText("ColAgent.Note")));
    EXPECT_EQ(header("lvDepart", 1).toString(), ToQString(language.GetText("ColDepart.Name")));
    auto* tabs = Find<QTabWidget>(Page(), "PageControl1");
    // Qt keeps a tab's label apart from the title of the widget inside it, so the page has to copy
    // the translated title to the tab.
    EXPECT_EQ(tabs->tabText(tabs->indexOf(Find<QWidget>(Page(), "tabDepartment"))),
              Find<QWidget>(Page(), "tabDepartment")->windowTitle());
    for (const char* key :
         {"ColAgent.AgentID", "ColAgent.AgentName", "ColAgent.Department", "ColAgent.IPAddr",
          "ColDepart.No", "ColDepart.Note", "Log.AgentDeleted", "Log.DepartmentIsEmpty",
          "Caption.NewAgent", "Caption.EditAgent", "Msg.InputAgentName"})
      EXPECT_FALSE(language.GetText(key).empty()) << key;
  }
  // The last file's texts reach the dialog's caption.
  const bool open = InDialog([this] { Button("btnNew")->click(); }, [] {});
  EXPECT_TRUE(open);
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("New agent"));
}

TEST_F(AgentFrameTest, TheSeatingTabsAreShown) {
  auto* tabs = Find<QTabWidget>(Page(), "PageControl1");
  EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(Find<QWidget>(Page(), "tabSeating"))));
  EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(Find<QWidget>(Page(), "tabParams"))));
  EXPECT_EQ(tabs->currentWidget(), Find<QWidget>(Page(), "tabAgentInfo"));
}

// Adds started devices to the base fixture, because seat rows and the applying of a template
// depend on the recorder's channels.
class SeatingPageTest : public AgentFrameTest {
 protected:
  void SetUp() override {
    AgentFrameTest::SetUp();
    recorder_.LoadSettings();
    recorder_.StartDevices();
    // The tests below expect one seat row for each of these four channels, so another count would
    // break them in less obvious ways.
    ASSERT_EQ(state_->ChannelTable.ChannelCount.load(), 4);
  }
  QListWidget* Templates() { return Find<QListWidget>(Page(), "listSeatingTemp"); }
  QTreeView* SeatView() { return Find<QTreeView>(Page(), "lvSeating"); }
  void ShowTab(const char* tab) {
    Find<QTabWidget>(Page(), "PageControl1")->setCurrentWidget(Find<QWidget>(Page(), tab));
  }
  void SelectSeat(int row) {
    SeatView()->selectionModel()->select(
        QItemSelection(Page().Seats().index(row, 0),
                       Page().Seats().index(row, SeatListModel::kColumnCount - 1)),
        QItemSelectionModel::ClearAndSelect);
  }
  std::vector<int> StoredChannels(long long id) {
    std::vector<int> chans;
    // A failed load gives the same empty result as a template without rows.
    for (const core::SeatRow& row :
         core::LoadSeatRows(file_, id).value_or(std::vector<core::SeatRow>{}))
      chans.push_back(row.Chan);
    return chans;
  }
};

TEST_F(SeatingPageTest, ANewTemplateHasAnEmptySeatRowPerChannelAndTheFirstFreeName) {
  // Names 1 and 3 are taken, so the first free number is 2, not the count plus one.
  ASSERT_GT(core::AddTemplate(file_, "座位模板 1"), 0);
  ASSERT_GT(core::AddTemplate(file_, "座位模板 3"), 0);
  ShowTab("tabSeating");
  ASSERT_EQ(Templates()->count(), 2);
  Button("btnAddSeatingTemp")->click();
  ASSERT_EQ(Templates()->count(), 3);
  EXPECT_EQ(Templates()->item(2)->text(), QStringLiteral("座位模板 2"));
  EXPECT_TRUE(Templates()->item(2)->isSelected());
  // Qt creates the editor as a descendant of the list only while an item is being edited, so
  // finding it proves that editing has started.
  auto* editor = Templates()->findChild<QLineEdit*>();  // its in-place editor is open
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("座位模板 2"));
  // The IDs run parallel to the list, so the last one belongs to the new item.
  const long long id = Page().TemplateIDs().back();
  EXPECT_THAT(StoredChannels(id), ::testing::ElementsAre(1, 2, 3, 4));
  ASSERT_EQ(Page().Seats().rowCount(), 4);
  // Rows count from 0 and channels from 1: row 3 is channel 4, with all its texts empty.
  EXPECT_EQ(Page().Seats().Rows()[3], (core::SeatRow{4, "", "", "", ""}));
  EXPECT_TRUE(Button("btnDelSeatingTemp")->isEnabled());

  // The in-place editor's new name is stored trimmed.
  Templates()->item(2)->setText(QStringLiteral(" Morning "));
  const auto stored = core::LoadTemplates(file_);
  ASSERT_TRUE(stored && stored->size() == 3u);
  EXPECT_EQ((*stored)[2].TempName, "Morning");
  // The ID is unchanged, so renaming updates the row and its seat rows stay attached.
  EXPECT_EQ((*stored)[2].ID, id);
}

TEST_F(SeatingPageTest, SeatRowsAreAddedDeletedFromTheTopChannelChangedAndApplied) {
  const long long id = core::AddTemplate(file_, "Day");
  ASSERT_TRUE(core::AddEmptySeatRows(file_, id, 4));
  // These agents have no department (-1); seating needs only their number and name.
  ASSERT_EQ(core::InsertAgent(file_, {0, "1001", "Zhang", -1, "", ""}), core::AgentWrite::kDone);
  ASSERT_EQ(core::InsertAgent(file_, {0, "1002", "Anna", -1, "", ""}), core::AgentWrite::kDone);
  ShowTab("tabSeating");
  Templates()->setCurrentRow(0);
  ASSERT_EQ(Page().Seats().rowCount(), 4);

  // Selects channel 2, yet the delete below takes channel 4, so the channels stay numbered without
  // a gap.
  SelectSeat(1);
  Button("btnDelChanInfo")->click();  // the selected row does not matter
  EXPECT_THAT(StoredChannels(id), ::testing::ElementsAre(1, 2, 3));
  ASSERT_EQ(Page().Seats().rowCount(), 3);
  EXPECT_EQ(Page().Seats().Rows().back().Chan, 3);
  // Adding continues after the highest channel, so channel 4 comes back.
  Button("btnAddChanInfo")->click();
  EXPECT_THAT(StoredChannels(id), ::testing::ElementsAre(1, 2, 3, 4));

  SelectSeat(1);
  EXPECT_TRUE(Button("btnModifyChanInfo")->isEnabled());
  EXPECT_EQ(Find<QComboBox>(Page(), "comboSeatingChan")->currentText(), QStringLiteral("2"));
  Find<QLineEdit>(Page(), "editSeatingLineID")->setText(QStringLiteral(" Desk 2 "));
  // The agent lists stay parallel.
  auto* agent_ids = Find<QComboBox>(Page(), "comboSeatingAgentID");
  // Choosing number 1002 must move the name box to Anna, as both are stored in the seat row.
  agent_ids->setCurrentIndex(agent_ids->findText(QStringLiteral("1002")));
  EXPECT_EQ(Find<QComboBox>(Page(), "comboSeatingAgentName")->currentText(),
            QStringLiteral("Anna"));
  Find<QLineEdit>(Page(), "editSeatingLineComment")->setText(QStringLiteral("window"));
  Button("btnModifyChanInfo")->click();
  const core::SeatRow changed{2, "Desk 2", "1002", "Anna", "window"};
  EXPECT_EQ(core::LoadSeatRows(file_, id)->at(1), changed);
  EXPECT_EQ(Page().Seats().Rows()[1], changed);

  Button("btnApplySeatingTemp")->click();
  // CopyChannel counts from 0 while the ini sections count from 1, so index 1 and section Line2
  // are the same channel.
  EXPECT_EQ(state_->CopyChannel(1)->LinePro.AgentName, "Anna");
  EXPECT_EQ(state_->CopyChannel(1)->LinePro.LineName, "Desk 2");
  const platform::IniFile linepro(home_.path() / "System" / "linepro.ini");
  EXPECT_EQ(linepro.read_string("Line2", "Comment"), "window");
  EXPECT_EQ(linepro.read_string("Line4", "LineName"), "");
}

TEST_F(SeatingPageTest, ADeletedTemplateGoesWithItsRows) {
  const long long id = core::AddTemplate(file_, "Night");
  ASSERT_TRUE(core::AddEmptySeatRows(file_, id, 2));
  ShowTab("tabSeating");
  Templates()->setCurrentRow(0);
  QString question;
  // The answer is registered before the click, and the text is kept so that the template's name in
  // it can be checked below.
  WhenShown(Page().Conf(), [&] {
    question = Shown(Page().Conf());
    Find<QPushButton>(Page().Conf(), "btnSure")->click();
  });
  Button("btnDelSeatingTemp")->click();
  EXPECT_EQ(question, QStringLiteral("您确定要删除座位模板 'Night' 吗？"));
  EXPECT_EQ(Templates()->count(), 0);
  EXPECT_EQ(Page().Seats().rowCount(), 0);
  EXPECT_FALSE(Button("btnDelSeatingTemp")->isEnabled());
  EXPECT_TRUE(core::LoadTemplates(file_)->empty());
  // Rows are looked up by the template's ID, so any left behind would still be found here after
  // the template has gone.
  EXPECT_TRUE(StoredChannels(id).empty());
}

TEST_F(SeatingPageTest, TheRulesGoIntoSystemIniAndComeBack) {
  const long long day = core::AddTemplate(file_, "Day");
  const long long night = core::AddTemplate(file_, "Night");
  // TS2From is written without a leading zero to check that reading accepts it; saving writes it
  // back as 08:00:00.
  WriteSystemIni("[AutoSeatingInfo]\nTS2From=8:00:00\nTS2To=18:00:00\nDay8TempID=" +
                 std::to_string(night) + "\n");
  recorder_.LoadSettings();
  ShowTab("tabParams");
  auto* hours = Find<QRadioButton>(Page(), "radioApplyTempByHours");
  EXPECT_FALSE(hours->isEnabled());  // automatic seating is off
  EXPECT_FALSE(Find<QGroupBox>(Page(), "groupApplyRule1")->isEnabled());
  EXPECT_EQ(Find<QTimeEdit>(Page(), "DTTimeSec2From")->time(), QTime(8, 0));
  // Day keys run from 2 for Monday, as the save below shows, to 8 for Sunday, so Day8TempID fills
  // the Sunday box.
  EXPECT_EQ(Find<QComboBox>(Page(), "comboTempSun")->currentText(), QStringLiteral("Night"));
  EXPECT_EQ(Find<QComboBox>(Page(), "comboTempMon")->currentIndex(), -1);

  Find<QCheckBox>(Page(), "checkAutoApplySeatingTemp")->click();
  EXPECT_TRUE(hours->isEnabled());
  hours->click();
  EXPECT_TRUE(Find<QGroupBox>(Page(), "groupApplyRule1")->isEnabled());
  EXPECT_FALSE(Find<QGroupBox>(Page(), "groupApplyRule2")->isEnabled());
  // Each time section has its own check box, so choosing the rule by hours is not enough to enable
  // its template.
  EXPECT_FALSE(Find<QComboBox>(Page(), "comboTempTS2")->isEnabled());
  Find<QCheckBox>(Page(), "checkTimeSection2")->click();
  EXPECT_TRUE(Find<QComboBox>(Page(), "comboTempTS2")->isEnabled());
  Find<QTimeEdit>(Page(), "DTTimeSec2To")->setTime(QTime(17, 30, 5));
  // The choices follow the order of creation: index 0 is Day and index 1 is Night.
  Find<QComboBox>(Page(), "comboTempTS2")->setCurrentIndex(0);
  Find<QComboBox>(Page(), "comboTempMon")->setCurrentIndex(1);
  Button("btnSaveAutoSeatingRules")->click();

  // Opened after the save, so the values come from the file and not from the page's widgets.
  const platform::IniFile ini(state_->SystemIniPath());
  const auto key = [&ini](const char* name) { return ini.read_string("AutoSeatingInfo", name); };
  EXPECT_EQ(key("AutoApply"), "1");
  EXPECT_EQ(key("ByHoursOfDay"), "1");
  EXPECT_EQ(key("ByDaysOfWeek"), "0");
  EXPECT_EQ(key("TS2Enable"), "1");
  EXPECT_EQ(key("TS2From"), "08:00:00");
  EXPECT_EQ(key("TS2To"), "17:30:05");
  EXPECT_EQ(key("TS2TempID"), std::to_string(day));
  EXPECT_EQ(key("TS1TempID"), "-1");  // no choice keeps the stored one
  EXPECT_EQ(key("Day2TempID"), std::to_string(night));
  EXPECT_EQ(key("Day8TempID"), std::to_string(night));
  // Saving also updates the settings in memory, without a reload.
  EXPECT_TRUE(state_->SystemSettings.get()->AutoSeatingParams.AutoApply);

  // Reloads the settings and builds a second page, so what it shows must have come through the
  // file and not from the first page's widgets.
  recorder_.LoadSettings();
  TMyAgentFrame again(recorder_, form_);
  again.InitFrame();
  // Called directly, because no tab is switched on this page to trigger it.
  again.tabParamsShow();
  EXPECT_TRUE(Find<QCheckBox>(again, "checkAutoApplySeatingTemp")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(again, "radioApplyTempByHours")->isChecked());
  EXPECT_EQ(Find<QTimeEdit>(again, "DTTimeSec2To")->time(), QTime(17, 30, 5));
  EXPECT_EQ(Find<QComboBox>(again, "comboTempTS2")->currentText(), QStringLiteral("Day"));
  EXPECT_EQ(Find<QComboBox>(again, "comboTempMon")->currentText(), QStringLiteral("Night"));
}

TEST_F(SeatingPageTest, AChangeOfTheAgentsLetsTheRecorderApplyTheTemplateAgain) {
  Seed();
  const long long id = core::AddTemplate(file_, "Week");
  ASSERT_TRUE(core::AddEmptySeatRows(file_, id, 1));
  state_->SystemSettings.update([id](core::Settings& s) {
    s.AutoSeatingParams.AutoApply = true;
    s.AutoSeatingParams.ByDaysOfWeek = true;
    // Every day gets the template, so the test does not depend on the weekday it runs on.
    s.AutoSeatingParams.DayTempID.fill(static_cast<std::int32_t>(id));
  });
  for (int i = 0; i < 6; ++i)
    recorder_.SecondTick();
  // Confirms that the template was applied, so the -1 further down can only mean that the deletion
  // reset it.
  EXPECT_EQ(recorder_.LastAppliedSeating(), id);
  ShowTab("tabSeating");
  EXPECT_EQ(Find<QComboBox>(Page(), "comboSeatingAgentID")->count(), 3);
  Search();
  SelectAgents({0});
  WhenShown(Page().Conf(), [&] { Find<QPushButton>(Page().Conf(), "btnSure")->click(); });
  Button("btnDel")->click();
  // With no template remembered as applied, the recorder can apply the same one again with the
  // changed agents.
  EXPECT_EQ(recorder_.LastAppliedSeating(), -1);
  // Showing a tab that is already current causes no change, so the test leaves the seating tab
  // first to make it refresh.
  ShowTab("tabAgentInfo");
  ShowTab("tabSeating");  // the agent choices follow the deletion
  EXPECT_EQ(Find<QComboBox>(Page(), "comboSeatingAgentID")->count(), 2);
}

TEST_F(SeatingPageTest, TheSeatingTextsComeFromTheLanguageSection) {
  core::TLanguageFile language;
  ASSERT_TRUE(
      language.SetFileName(fs::path(KELVANE_SOURCE_DIR) / "resources" / "Lang" / "English.ini"));
  ExpectSectionApplies(Page(), language);
  EXPECT_EQ(Page().Seats().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Line name"));
  Button("btnAddSeatingTemp")->click();
  ASSERT_EQ(Templates()->count(), 1);
  // The default name comes from the language file as well, with the first free number added.
  EXPECT_EQ(Templates()->item(0)->text(), QStringLiteral("Seating template 1"));
  QString question;
  WhenShown(Page().Conf(), [&] {
    question = Shown(Page().Conf());
    // Cancel is pressed here, so the template must still be in the list at the end.
    Find<QPushButton>(Page().Conf(), "btnCancel")->click();
  });
  Button("btnDelSeatingTemp")->click();
  EXPECT_EQ(
      question,
      QStringLiteral("Are you sure you want to delete the seating template 'Seating template 1'?"));
  EXPECT_EQ(Templates()->count(), 1);
}

}  // namespace
}  // namespace kelvane::desktop::testing
