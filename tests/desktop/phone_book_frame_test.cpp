// The phone book page and the contact dialog on a real PhoneBook.dat.
#include "phone_book_frame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common_dialogs.h"
#include "contact_list_model.h"
#include "core/db/phone_book_table.h"
#include "desktop_fixture.h"
#include "new_edit_addr_form.h"
#include "qt_text.h"
#include "sheet_files.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;

// Tests work on a real PhoneBook.dat below the fixture's home directory. The page is built on the
// first call of Page(), so a test first puts the file into the state it needs and then lets the
// page load it. Dialogs and messages are answered by callbacks armed with WhenShown before the
// click that opens them.
class PhoneBookFrameTest : public DesktopTest {
 protected:
  // Writes straight through the core, past the page, so it has to run before the first Page() call
  // for the rows to be there when the page opens. The insertion order Zoe, Adam, Bea differs from
  // the name order, which makes sorting visible. A failed ASSERT leaves just this helper; the test
  // body goes on.
  void Seed() {
    for (const core::Contact& c : {core::Contact{0, "Zoe", "5550001", "", "office"},
                                   core::Contact{0, "Adam", "", "5550002", ""},
                                   core::Contact{0, "Bea", "7770003", "5550003", ""}})
      ASSERT_TRUE(core::InsertContact(file_, c));
  }
  // The first call creates, initialises and shows the page; later calls return the same one.
  TFramePhoneBook& Page() {
    if (!page_) {
      page_ = std::make_unique<TFramePhoneBook>(*state_, form_);
      page_->InitFrame();
      page_->ShowFrame();
    }
    return *page_;
  }
  QPushButton* Button(const char* name) { return Find<QPushButton>(Page(), name); }
  // Reads the model, not the painted view. Column 0 is the name, 1 the first number and 2 the
  // second.
  QString Cell(int row, int column) {
    return Page().Contacts().data(Page().Contacts().index(row, column)).toString();
  }
  QString Status() { return Find<QStatusBar>(Page(), "StatusBarPhoneBook")->currentMessage(); }
  // The number field starts out disabled, so the box is ticked before the text is entered, in the
  // order a user has to follow.
  void SearchByNumber(const QString& number) {
    Find<QCheckBox>(Page(), "checkByPhoneNum")->setChecked(true);
    Find<QLineEdit>(Page(), "editPhoneNum")->setText(number);
    Button("btnSearch")->click();
  }
  // Collects the rows, across their full width, into one selection and applies it in a single
  // call. With ClearAndSelect, one call per row would leave just the last row selected.
  void Select(std::initializer_list<int> rows) {
    QItemSelection selection;
    for (int r : rows)
      selection.select(Page().Contacts().index(r, 0),
                       Page().Contacts().index(r, ContactListModel::kColumnCount - 1));
    Find<QTreeView>(Page(), "lvPhoneBook")
        ->selectionModel()
        ->select(selection, QItemSelectionModel::ClearAndSelect);
  }
  // Answers the next message of `msg` with OK and keeps its text.
  static void ExpectMessage(MsgForm& msg, std::optional<QString>& text) {
    // The callback keeps references, so both arguments must outlive the message. If no message
    // appears, `text` stays empty and the caller's comparison fails.
    WhenShown(msg, [&msg, &text] {
      text = Shown(msg);
      Find<QPushButton>(msg, "btnSure")->click();
    });
  }
  // Fills the contact dialog once it shows and presses OK; leaves it with
  // Cancel when it stayed open. True when it stayed open.
  bool FillDialog(const std::function<void()>& open, const QString& name, const QString& num1,
                  const QString& num2, const QString& comment) {
    // Stays false when the dialog never shows, which looks the same as an accepted one. Callers
    // that expect false therefore also check the stored or shown data.
    bool still_open = false;
    WhenShown(form_, [&] {
      Find<QLineEdit>(form_, "editName")->setText(name);
      Find<QLineEdit>(form_, "editPhoneNum1")->setText(num1);
      Find<QLineEdit>(form_, "editPhoneNum2")->setText(num2);
      Find<QLineEdit>(form_, "editComment")->setText(comment);
      Find<QPushButton>(form_, "btnSure")->click();
      // A refusal message is answered inside the click above, so by now a visible form means that
      // the input was refused.
      still_open = form_.isVisible();
      if (still_open) Find<QPushButton>(form_, "btnCancel")->click();
    });
    // The callback writes to locals of this function, so `open` must not return before the dialog
    // has been dealt with.
    open();
    return still_open;
  }

  fs::path file_ = home_.path() / "System" / "PhoneBook.dat";
  // Declared before page_, so the page that uses this form is destroyed first.
  TFormNewEditAddr form_{*state_};
  std::unique_ptr<TFramePhoneBook> page_;
};

TEST_F(PhoneBookFrameTest, TheNumberSearchFindsEitherNumber) {
  Seed();
  EXPECT_EQ(Page().Contacts().rowCount(), 3);  // shown when the page opens
  EXPECT_FALSE(Find<QLineEdit>(Page(), "editPhoneNum")->isEnabled());
  // "555" matches Zoe through her first number and Adam and Bea through their second, so all three
  // rows come back.
  SearchByNumber(QStringLiteral("555"));
  ASSERT_EQ(Page().Contacts().rowCount(), 3);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("Adam"));  // by name
  EXPECT_EQ(Cell(0, 2), QStringLiteral("5550002"));
  EXPECT_EQ(Status(), QStringLiteral("共找到 3 条记录"));
  // The digits match at the end of a number too. Bea matches through both 7770003 and 5550003 and
  // is still listed once.
  SearchByNumber(QStringLiteral("0003"));
  ASSERT_EQ(Page().Contacts().rowCount(), 1);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("Bea"));
  // A new search leaves no row selected, and editing needs a selection.
  EXPECT_FALSE(Button("btnEdit")->isEnabled());
  Select({0});
  EXPECT_TRUE(Button("btnEdit")->isEnabled());
  EXPECT_TRUE(Button("btnDel")->isEnabled());
}

TEST_F(PhoneBookFrameTest, TheDialogStoresAndTheCoreLookupSeesIt) {
  // The dialog's own checks keep it open with their messages.
  struct Refusal {
    const char* name;
    const char* num1;
    const char* message;
  };
  // Blanks count as empty. The first case has a valid number but a blank name; the second has a
  // name, one blank number and one empty one.
  for (const Refusal& r : {Refusal{"  ", "123", "联系人姓名不能为空!"},
                           Refusal{"Nobody", " ", "电话号码不能全为空!"}}) {
    std::optional<QString> message;
    ExpectMessage(form_.Msg(), message);
    form_.IsNew = true;
    EXPECT_TRUE(FillDialog([&] { Button("btnNew")->click(); }, QString::fromUtf8(r.name),
                           QString::fromUtf8(r.num1), {}, {}));
    EXPECT_EQ(message, QString::fromUtf8(r.message));
  }
  // Refused input must not even create the file.
  EXPECT_FALSE(fs::exists(file_));
  // The blanks around the name are dropped on saving, as the lookup below finds the bare name.
  EXPECT_FALSE(FillDialog([&] { Button("btnNew")->click(); }, QStringLiteral(" 李四 "),
                          QStringLiteral("13912345678"), {}, QStringLiteral("vip")));
  // The number was stored without the leading 86, and the lookup with it still has to find the
  // contact.
  EXPECT_EQ(state_->PhoneBook.Lookup("8613912345678"), "李四");
  SearchByNumber(QStringLiteral("139"));
  ASSERT_EQ(Page().Contacts().rowCount(), 1);
  Select({0});
  EXPECT_FALSE(FillDialog([&] { Button("btnEdit")->click(); }, QStringLiteral("李四"),
                          QStringLiteral("13912345678"), QStringLiteral("0215555"), {}));
  EXPECT_EQ(Cell(0, 2), QStringLiteral("0215555"));  // the row follows without a search
  EXPECT_EQ(state_->PhoneBook.Lookup("0215555"), "李四");
}

TEST_F(PhoneBookFrameTest, AnEditOfAMissingFileOrRowIsReportedNotDone) {
  Seed();
  SearchByNumber(QStringLiteral("555"));
  Select({0});
  // Adam is row 0 by name. His record is deleted behind the page's back, so the model still shows
  // a row that the file no longer has.
  const long long uuid = Page().Contacts().At(0).UUID;
  ASSERT_EQ(core::DeleteContacts(file_, std::vector<long long>{uuid}), 1);
  std::optional<QString> message;
  ExpectMessage(form_.Msg(), message);
  EXPECT_TRUE(FillDialog([&] { Button("btnEdit")->click(); }, QStringLiteral("Adam"),
                         QStringLiteral("1"), {}, {}));
  EXPECT_EQ(message, Default(core::TextId::LogOperationFail));
  // Adam has no first number, so an empty cell proves that the typed "1" did not reach the list.
  EXPECT_EQ(Cell(0, 1), QString());  // the row keeps what it showed

  fs::remove(file_);
  // The same text is expected again; without the reset, the first message could satisfy the second
  // check.
  message.reset();
  ExpectMessage(form_.Msg(), message);
  EXPECT_TRUE(FillDialog([&] { Button("btnEdit")->click(); }, QStringLiteral("Adam"),
                         QStringLiteral("1"), {}, {}));
  EXPECT_EQ(message, Default(core::TextId::LogOperationFail));
  // Saving an edit must not bring the removed file back.
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PhoneBookFrameTest, DeletingSeveralAsksOnceWithTheCount) {
  Seed();
  SearchByNumber(QStringLiteral("555"));
  // By name, rows 0 and 2 are Adam and Zoe. They are not adjacent, so removing one shifts the
  // other, and Bea between them must survive.
  Select({0, 2});
  std::vector<QString> questions;
  // Questions are collected in a list so that the size check below can tell one question for both
  // rows from one per row.
  WhenShown(Page().Conf(), [&] {
    questions.push_back(Shown(Page().Conf()));
    Find<QPushButton>(Page().Conf(), "btnSure")->click();
  });
  Button("btnDel")->click();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], QStringLiteral("您确定要删除选中的 2 条记录吗?"));
  ASSERT_EQ(Page().Contacts().rowCount(), 1);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("Bea"));
  EXPECT_EQ(Status(), QStringLiteral("共找到 1 条记录"));
  // Reads the file itself, as the model alone would not prove that the records are gone from disk.
  // Empty criteria return every contact.
  const auto left = core::SearchContacts(file_, {});
  ASSERT_TRUE(left && left->size() == 1u);
  EXPECT_EQ(left->front().PersonName, "Bea");
}

TEST_F(PhoneBookFrameTest, AnImportRunsWhileTheEventLoopRunsAndReachesTheLookup) {
  std::vector<core::testing::SheetCells> rows;
  for (int i = 0; i < 2000; ++i)
    rows.push_back({"Person " + std::to_string(i), std::to_string(13800000000LL + i), "", ""});
  // The dash makes this number invalid. The row is left out without failing the import, so 2001
  // rows give a count of 2000.
  rows.push_back({"Bad number", "138-0000", "", ""});
  core::testing::WriteXlsx(home_ / "book.xlsx", rows);
  // Runs only when an event loop runs inside the import.
  bool pumped_during_import = false;
  // ImportFile blocks this function, so the timer can fire only from an event loop inside it. It
  // fires once: if the first loop to run were that of the closing message, no visible progress
  // window would be found and the flag would stay false.
  QTimer::singleShot(0, &Page(), [&] {
    auto* progress = Page().findChild<QProgressDialog*>(QStringLiteral("ImportProgress"));
    pumped_during_import = progress != nullptr && progress->isVisible();
  });
  std::optional<QString> message;
  ExpectMessage(Page().Msg(), message);
  EXPECT_EQ(Page().ImportFile(ToQString((home_ / "book.xlsx").string())), 2000);
  EXPECT_TRUE(pumped_during_import);
  EXPECT_EQ(message, QStringLiteral("操作完成! 共导入 2000 条记录!"));
  // The last good row, i = 1999, has the number 13800000000 + 1999.
  EXPECT_EQ(state_->PhoneBook.Lookup("13800001999"), "Person 1999");
  EXPECT_TRUE(Button("btnLoad")->isEnabled());
  EXPECT_EQ(Page().Contacts().rowCount(), 2000);  // shown at once
}

// A contact added through the dialog shows at once, without a search.
TEST_F(PhoneBookFrameTest, ANewContactShowsAtOnce) {
  Seed();
  // Opens the page before the contact is added, so the fourth row below cannot come from the
  // initial load.
  ASSERT_EQ(Page().Contacts().rowCount(), 3);
  form_.IsNew = true;
  EXPECT_FALSE(FillDialog([&] { Button("btnNew")->click(); }, QStringLiteral("Carl"),
                          QStringLiteral("5550004"), {}, {}));
  ASSERT_EQ(Page().Contacts().rowCount(), 4);
  // Carl is placed by name, between Bea and Zoe, not appended at the end.
  EXPECT_EQ(Cell(2, 0), QStringLiteral("Carl"));
}

TEST_F(PhoneBookFrameTest, ARefusedImportSaysWhyAndStoresNothing) {
  // The sheet's XML breaks off inside an open row, so it cannot be parsed to its end.
  core::testing::WriteXlsxWithSheet(home_ / "cut.xlsx", "<worksheet><sheetData><row r=\"1\">");
  std::optional<QString> message;
  ExpectMessage(Page().Msg(), message);
  EXPECT_EQ(Page().ImportFile(ToQString((home_ / "cut.xlsx").string())), 0);
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->contains(QStringLiteral("malformed"))) << ToUtf8(*message);
  EXPECT_FALSE(fs::exists(file_));
}

// Each line of the page's and the dialog's sections names a component that
// takes its value; the list headers and the messages follow the language's texts.
TEST_F(PhoneBookFrameTest, BothLanguageFilesTranslateThePageAndTheContactDialog) {
  const fs::path lang = fs::path(KELVANE_SOURCE_DIR) / "resources" / "Lang";
  // Both languages run on the same page and form, so the second pass also shows that texts already
  // translated can be replaced.
  for (const auto& [file, header, title, refusal] :
       {std::tuple{"English.ini", "Name", "New contact", "The contact's name must not be empty!"},
        std::tuple{"简体中文.ini", "联系人姓名", "新建联系人", "联系人姓名不能为空!"}}) {
    SCOPED_TRACE(file);
    core::TLanguageFile language;
    ASSERT_TRUE(language.SetFileName(lang / file));
    state_->LoadLanguage(language);
    for (QWidget* form : {static_cast<QWidget*>(&Page()), static_cast<QWidget*>(&form_)})
      ExpectSectionApplies(*form, language);
    // The list headers are not components of the form's section and need this call of their own.
    Page().TranslateCaptions(language);
    EXPECT_EQ(Page().Contacts().headerData(0, Qt::Horizontal).toString(),
              QString::fromUtf8(header));
    std::optional<QString> message;
    ExpectMessage(form_.Msg(), message);
    // The name is empty and the number valid, so the refusal concerns the name and must appear in
    // the language just loaded.
    EXPECT_TRUE(
        FillDialog([this] { Button("btnNew")->click(); }, {}, QStringLiteral("5550001"), {}, {}));
    EXPECT_EQ(form_.windowTitle(), QString::fromUtf8(title));
    EXPECT_EQ(message, QString::fromUtf8(refusal));
  }
}

// A page made after the language was chosen is translated at its creation.
TEST_F(PhoneBookFrameTest, APageMadeAfterTheLanguageChoiceFollowsIt) {
  // Written before MakeWindow so that the language and the enabled page are already set when the
  // window is built.
  WriteSystemIni("[CommonInfo]\nLangName=English\n[FuncControl]\nPhoneBookEnable=1\n");
  auto window = MakeWindow();
  window->SetPageFactory(kPagePhoneBook, [this](QWidget* parent) -> MainPage* {
    return new TFramePhoneBook(*state_, form_, parent);
  });
  window->show();
  window->ShowPage(kPagePhoneBook);
  auto* page = dynamic_cast<TFramePhoneBook*>(window->Page(kPagePhoneBook));
  ASSERT_NE(page, nullptr);
  // This test makes no translation call itself, so the English texts must come from the window's
  // own handling of a new page.
  EXPECT_EQ(Find<QPushButton>(*page, "btnLoad")->text(), QStringLiteral("Import"));
  EXPECT_EQ(page->Contacts().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Phone 1"));
  Leave(*window);
}

}  // namespace
}  // namespace kelvane::desktop::testing
