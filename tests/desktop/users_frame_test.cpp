// The users page and the account dialog on a real Users.dat.
#include "users_frame.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common_dialogs.h"
#include "core/accounts/users_table.h"
#include "core/config/language_file.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/db/agent_table.h"
#include "core/state/core_state.h"
#include "desktop_fixture.h"
#include "language_applier.h"
#include "new_edit_user_form.h"
#include "qt_text.h"
#include "user_list_model.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The page, the dialog and the tests share one accounts table, so a test can change accounts
// behind the page's back and compare what the widgets show with what is stored. Dialogs block the
// click that opens them, so each answer is scheduled before that click.
class UsersFrameTest : public DesktopTest {
 protected:
  // form_ is a member and already exists when this runs, so its lists can only pick up these
  // channels and agents later. The page is not built until a test asks for it.
  void SetUp() override {
    state_->logs.SetOnCoreLogLine([this](const std::string& line) { log_.push_back(line); });
    // Five channels, the second with a line name; two agents.
    state_->ChannelTable.ChannelCount = 5;
    // Channel indexes start at 0 while the dialog numbers from 1: index 1 appears there as "2
    // (Front)".
    state_->UpdateChannel(1, [](core::AChanInfo& ch) { ch.LinePro.LineName = "Front"; });
    const fs::path agents = home_.path() / "System" / "Agents.dat";
    for (const char* name : {"Ann", "Bob"})
      ASSERT_EQ(core::InsertAgent(agents, {0, "", name, -1, "", ""}), core::AgentWrite::kDone);
  }
  // The callback writes to log_, which is destroyed before the base fixture's members. Clearing it
  // here keeps a late log line from reaching a dead vector.
  void TearDown() override { state_->logs.SetOnCoreLogLine({}); }

  // Builds the page on first use and returns the same one afterwards. Button, Cell and Status go
  // through here, so any of them may be the call that runs InitFrame.
  TMyUsersFrame& Page() {
    if (!page_) {
      page_ = std::make_unique<TMyUsersFrame>(*state_, users_, form_);
      page_->InitFrame();
    }
    return *page_;
  }
  QPushButton* Button(const char* name) { return Find<QPushButton>(Page(), name); }
  QString Cell(int row, int column) {
    return Page().Users().data(Page().Users().index(row, column)).toString();
  }
  QString Status() { return Find<QStatusBar>(Page(), "StatusBar1")->currentMessage(); }
  QCheckBox* Box(const char* name) { return Find<QCheckBox>(form_, name); }
  QListWidget* List(const char* name) { return Find<QListWidget>(form_, name); }
  // Item numbers match channel numbers because the list has one extra row in front: item 2 is
  // channel 2. The agents list is shifted the same way, so item 2 is Bob.
  void Tick(const char* list, int item) { List(list)->item(item)->setCheckState(Qt::Checked); }
  bool Ticked(const char* list, int item) {
    return List(list)->item(item)->checkState() == Qt::Checked;
  }

  // Writes straight to the table, so the page shows the account only after its next ShowFrame or
  // search. A failed assertion leaves this helper but not the calling test.
  void Add(const char* name, const char* search = "") {
    core::UserRow row;
    row.UserName = name;
    row.SearchRight = search;
    ASSERT_EQ(users_.SaveUser(row, "pw"), core::UsersTable::Write::kDone);
  }
  // Each range runs from column 0 to the last shown column, which selects whole rows as a user
  // would. ClearAndSelect drops the earlier selection, so the given rows are the complete
  // selection.
  void SelectRows(std::initializer_list<int> rows) {
    QItemSelection selection;
    for (int r : rows)
      selection.select(Page().Users().index(r, 0),
                       Page().Users().index(r, UserListModel::kShownColumns - 1));
    Find<QTreeView>(Page(), "lvUsers")
        ->selectionModel()
        ->select(selection, QItemSelectionModel::ClearAndSelect);
  }
  // Answers the next message with OK and keeps its text.
  void ExpectMessage(MsgForm& msg, std::optional<QString>& text) {
    // Call this before the click that raises the message. Both arguments are captured by reference
    // and must live until the message was answered; `text` stays empty if none came.
    WhenShown(msg, [&msg, &text] {
      text = Shown(msg);
      Find<QPushButton>(msg, "btnSure")->click();
    });
  }
  // Runs `act` in the dialog once it shows, then leaves it with Cancel unless
  // `act` closed it; true when it was still open then.
  bool InDialog(const char* button, const std::function<void()>& act) {
    // The click returns only when the dialog has closed, so still_open is settled by the time it
    // is returned. An assertion that fails inside `act` leaves only `act`; the dialog is then
    // still open and Cancel ends it, so the test does not hang. The result is also false if the
    // dialog never showed.
    bool still_open = false;
    WhenShown(form_, [&] {
      act();
      still_open = form_.isVisible();
      if (still_open) Find<QPushButton>(form_, "btnCancel")->click();
    });
    Button(button)->click();
    return still_open;
  }

  // The order of these members matters: the form refers to the table and the page to both, so the
  // page is destroyed first and the table last.
  core::UsersTable users_{home_.path(), [this] { return state_->SystemSettings.get()->DBInfo; },
                          recorder_.CallLog(), 1000};
  TFormNewEditUser form_{*state_, users_};
  std::unique_ptr<TMyUsersFrame> page_;
  std::vector<std::string> log_;
};

// The accounts show when the page opens, without a search.
TEST_F(UsersFrameTest, ThePageShowsTheAccountsWhenItOpens) {
  Add("ann");
  Add("bob");
  Page().ShowFrame();
  ASSERT_EQ(Page().Users().rowCount(), 2);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("ann"));
  // The second ShowFrame must read the table again: the count goes from 2 to 3 without a search.
  Add("carl");
  Page().ShowFrame();
  EXPECT_EQ(Page().Users().rowCount(), 3);
}

TEST_F(UsersFrameTest, AnAccountIsAddedAndEditedThroughTheDialog) {
  // Called only to build the page, so that the next checks see the state after InitFrame. Edit
  // stays disabled until a row is selected.
  Page();
  EXPECT_EQ(state_->AgentRightsMode, 1);
  EXPECT_FALSE(Button("btnEdit")->isEnabled());
  bool open = InDialog("btnNew", [&] {
    EXPECT_EQ(form_.windowTitle(), Default(core::TextId::CaptionNewUser));
    // Five channels plus the extra first row make 6. The count is asserted because item() returns
    // null past the end and the next lines dereference it.
    ASSERT_EQ(List("listChannels")->count(), 6);
    EXPECT_EQ(List("listChannels")->item(2)->text(), QStringLiteral("2 (Front)"));
    EXPECT_EQ(List("listChannels")->item(3)->text(), QStringLiteral("3"));
    ASSERT_EQ(List("listAgents")->count(), 3);
    EXPECT_TRUE(List("listAgents")->isVisible());
    EXPECT_FALSE(List("listChannels")->isEnabled());  // until the search right is ticked
    // The blanks around the name must be trimmed: the account is found below as "carol".
    Find<QLineEdit>(form_, "editUserName")->setText(QStringLiteral(" carol "));
    Find<QLineEdit>(form_, "editPassword")->setText(QStringLiteral("secret"));
    Box("checkSearch")->click();
    EXPECT_TRUE(List("listChannels")->isEnabled());
    Tick("listChannels", 2);
    Tick("listChannels", 5);
    Tick("listAgents", 2);
    Box("checkPlayFile")->click();
    // This box starts ticked in a new account, so the click clears it, and the edit dialog below
    // must show it cleared.
    Box("checkOutbound")->click();
    Find<QPushButton>(form_, "btnSure")->click();
  });
  EXPECT_FALSE(open);
  // The list is read again after the change.
  ASSERT_EQ(Page().Users().rowCount(), 1);
  EXPECT_EQ(Status(), QStringLiteral("共找到 1 条记录"));
  // Only some channels and agents were ticked, so the search column reads "部分" (partly) and not
  // "全部" (all). The administrator column is empty, not "无", for an ordinary account.
  const QStringList cells = {Cell(0, 0), Cell(0, 1), Cell(0, 2), Cell(0, 3),
                             Cell(0, 4), Cell(0, 5), Cell(0, 6)};
  EXPECT_EQ(cells, (QStringList{QStringLiteral("carol"), QString(), QStringLiteral("无"),
                                QStringLiteral("部分"), QStringLiteral("有"), QStringLiteral("无"),
                                QStringLiteral("无")}));
  const core::UserRow stored = *users_.FindUserByName("carol");
  // Ticked items are joined with "|": channels 2 and 5 give "2|5", and the single agent is stored
  // by name, not by number.
  EXPECT_EQ(stored.SearchRight, "2|5");
  EXPECT_EQ(stored.SearchRight2, "Bob");
  EXPECT_EQ(stored.PlayRight, "1");
  EXPECT_EQ(stored.ReserveStr, "1011");

  SelectRows({0});
  EXPECT_TRUE(Button("btnEdit")->isEnabled());
  // The same form object serves both dialogs, so these checks also show that it is filled from the
  // stored row. The password field stays blank, and saving it blank must keep the stored password.
  open = InDialog("btnEdit", [&] {
    EXPECT_EQ(form_.windowTitle(), Default(core::TextId::CaptionEditUser));
    EXPECT_EQ(Find<QLineEdit>(form_, "editUserName")->text(), QStringLiteral("carol"));
    EXPECT_TRUE(Find<QLineEdit>(form_, "editPassword")->text().isEmpty());
    EXPECT_TRUE(Box("checkSearch")->isChecked());
    EXPECT_TRUE(Ticked("listChannels", 2) && Ticked("listChannels", 5));
    EXPECT_FALSE(Ticked("listChannels", 3));
    EXPECT_TRUE(Ticked("listAgents", 2));
    EXPECT_FALSE(Box("checkOutbound")->isChecked());
    Find<QLineEdit>(form_, "editComment")->setText(QStringLiteral("desk 3"));
    Box("checkDelFile")->click();
    Find<QPushButton>(form_, "btnSure")->click();
  });
  EXPECT_FALSE(open);
  const core::UserRow edited = *users_.FindUserByName("carol");
  EXPECT_EQ(edited.Pass, stored.Pass);  // no password typed
  // The delete right is stored as "yes", whereas the play right above is "1"; the two fields do
  // not share one notation.
  EXPECT_EQ(edited.DelRight, "yes");
  EXPECT_EQ(Cell(0, 6), QStringLiteral("有"));
  EXPECT_EQ(Cell(0, 7), QStringLiteral("desk 3"));
}

TEST_F(UsersFrameTest, TheAdministratorTickDisablesTheOtherRights) {
  const std::vector<const char*> rights = {"checkViewChannels", "checkSearch", "checkPlayFile",
                                           "checkDownloadFile", "checkDelFile"};
  const bool open = InDialog("btnNew", [&] {
    Find<QLineEdit>(form_, "editUserName")->setText(QStringLiteral("root"));
    // Search is ticked first so that the lists would be enabled without the administrator tick.
    // Three clicks on checkAdmin follow: on, off, on. After the second the lists must be enabled
    // again, which shows that the search tick survived.
    Box("checkSearch")->click();
    Box("checkAdmin")->click();
    for (const char* name : rights)
      EXPECT_FALSE(Box(name)->isEnabled()) << name;
    EXPECT_FALSE(List("listChannels")->isEnabled());
    EXPECT_FALSE(List("listAgents")->isEnabled());
    Box("checkAdmin")->click();
    for (const char* name : rights)
      EXPECT_TRUE(Box(name)->isEnabled()) << name;
    EXPECT_TRUE(List("listChannels")->isEnabled());
    Box("checkAdmin")->click();
    Find<QPushButton>(form_, "btnSure")->click();
  });
  EXPECT_FALSE(open);
  ASSERT_EQ(Page().Users().rowCount(), 1);
  // Only search was ticked by hand, yet all six right columns show a granted right, because the
  // administrator tick implies them. Column 3 is search and has its own word for full access.
  for (int column = 1; column <= 6; ++column)
    EXPECT_EQ(Cell(0, column), column == 3 ? QStringLiteral("全部") : QStringLiteral("有"));
}

TEST_F(UsersFrameTest, AFailedSaveKeepsTheDialogOpenWithItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    QString message;
  };
  // The cases run in order on one table. A name of blanks counts as empty, and "ALICE" collides
  // with "alice" because case is ignored. The last case puts a directory in place of the accounts
  // file, which makes the table unusable, so it must stay last.
  const Case cases[] = {
      {"  ", [] {}, Default(core::TextId::MsgInputUserName)},
      {"ALICE", [this] { Add("alice"); }, Default(core::TextId::MsgUserNameAlreadyExists)},
      {"bob",
       [this] {
         fs::remove(users_.UsersFile());
         fs::create_directory(users_.UsersFile());  // cannot be opened
       },
       Default(core::TextId::LogOperationFail)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    std::optional<QString> message;
    const bool open = InDialog("btnNew", [&] {
      Find<QLineEdit>(form_, "editUserName")->setText(QLatin1String(c.name));
      // The message opens while the account dialog is still running, so its answer is scheduled
      // from inside. After OK the dialog must still be there for InDialog to cancel.
      ExpectMessage(form_.Msg(), message);
      Find<QPushButton>(form_, "btnSure")->click();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(UsersFrameTest, AnAccountThatCannotBeReadIsNotOpened) {
  // "x" is not a channel number, so the stored search right cannot be turned into ticks. The row
  // is still listed and selectable; only opening it fails.
  Add("dave", "3|x");
  Button("btnSearch")->click();
  SelectRows({0});
  bool shown = false;
  // If the dialog did open, rejecting it lets the click return, so the test fails instead of
  // waiting forever.
  WhenShown(form_, [&] {
    shown = true;
    form_.reject();
  });
  std::optional<QString> message;
  ExpectMessage(Page().Msg(), message);
  Button("btnEdit")->click();
  EXPECT_EQ(message, Default(core::TextId::LogOperationFail));
  EXPECT_FALSE(shown);
}

TEST_F(UsersFrameTest, DeletingAsksWithTheNameOrTheCountAndLogsIt) {
  for (const char* name : {"erin", "frank", "gina"})
    Add(name);
  Button("btnSearch")->click();
  ASSERT_EQ(Page().Users().rowCount(), 3);
  EXPECT_EQ(Status(), QStringLiteral("共找到 3 条记录"));

  SelectRows({1});
  QString question;
  WhenShown(Page().Conf(), [&] {
    question = Shown(Page().Conf());
    Find<QPushButton>(Page().Conf(), "btnCancel")->click();
  });
  Button("btnDel")->click();
  EXPECT_EQ(question, QStringLiteral("您确定要删除 [frank] 用户信息吗？"));
  EXPECT_EQ(Page().Users().rowCount(), 3);

  // One selected row is asked about by name, several by their number. Cancel above left all three
  // rows in place for this second round.
  SelectRows({0, 1, 2});
  WhenShown(Page().Conf(), [&] {
    question = Shown(Page().Conf());
    Find<QPushButton>(Page().Conf(), "btnSure")->click();
  });
  Button("btnDel")->click();
  EXPECT_EQ(question, QStringLiteral("您确定要删除选中的 3 条用户信息吗？"));
  EXPECT_EQ(Page().Users().rowCount(), 0);
  EXPECT_EQ(Status(), QStringLiteral("共找到 0 条记录"));
  // ElementsAre demands exactly one line: three deletions are logged together, and the cancelled
  // attempt logs nothing.
  EXPECT_THAT(log_, ::testing::ElementsAre(HasSubstr("删除掉 3 条用户信息!")));
  EXPECT_TRUE(users_.ListUsers()->empty());
}

// Each line of the page's and the dialog's sections names a component that
// takes its value; the page's column captions follow the language.
TEST_F(UsersFrameTest, BothLanguageFilesTranslateThePageAndTheDialog) {
  ForEachShippedLanguage([this](const core::TLanguageFile& language) {
    for (QWidget* form : {static_cast<QWidget*>(&Page()), static_cast<QWidget*>(&form_)})
      ExpectSectionApplies(*form, language);
    // The captions belong to the list model and not to a widget, so they need this separate call.
    // Column 1 stands for the rest.
    Page().TranslateCaptions(language);
    EXPECT_EQ(Page().Users().headerData(1, Qt::Horizontal).toString(),
              ToQString(language.GetText("User.AdminRight")));
  });
}

}  // namespace
}  // namespace kelvane::desktop::testing
