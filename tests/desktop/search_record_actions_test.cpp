// The search page's record actions against a real CallLog.dat and real
// recording files in the test's home folder, with the real dialogs answered
// as they show.
#include "search_record_actions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <soci/soci.h>

#include "common_dialogs.h"
#include "core/access/local_rights.h"
#include "core/config/message_texts.h"
#include "core/config/settings.h"
#include "core/db/call_log_db.h"
#include "core/records/record_export.h"
#include "desktop_fixture.h"
#include "edit_call_comment_form.h"
#include "file_choosers.h"
#include "play_bar.h"
#include "qt_text.h"
#include "record_property_form.h"
#include "scoped_env.h"
#include "search_rec_frame.h"
#include "search_result_model.h"
#include "stored_call_logs.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;
using core::ACallLogInfo;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Copies the built-in text into a std::string, so expectations can be joined to it with +.
std::string DefaultText(core::TextId id) {
  return std::string(core::TextDefault(id));
}

// Reads in binary mode, so CR LF pairs and zero bytes arrive unchanged. A file that cannot be
// opened gives an empty string instead of an error, so a comparison of two files proves something
// only when one of them is known to exist.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A silent PCM wave file of 16-bit mono samples at 8000 Hz.
void WriteWave(const fs::path& file, int seconds) {
  std::string wave;
  // Appends the low bytes of a value, lowest first, as RIFF files store numbers. For example 8000
  // is 0x1F40, so with four bytes it becomes 40 1F 00 00.
  const auto number = [&wave](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      wave.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  // Samples per second times two bytes per sample times the length: 30 seconds give 480000 bytes.
  const std::uint32_t data = 8000u * 2u * static_cast<std::uint32_t>(seconds);
  wave += "RIFF";
  // The RIFF size counts everything after this field: 4 bytes of "WAVE", 8 + 16 of the format
  // chunk and 8 of the data chunk's header make 36, then the samples.
  number(36 + data, 4);
  wave += "WAVEfmt ";
  // Length of the format chunk's body, the six numbers that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
  number(16, 4);
  number(1, 2);  // PCM
  number(1, 2);  // mono
  number(8000, 4);
  // Bytes per second, 8000 samples of 2 bytes. It has to agree with the sample rate above and the
  // block size below.
  number(16000, 4);
  number(2, 2);
  number(16, 2);
  wave += "data";
  number(data, 4);
  // In signed 16-bit samples zero is the middle of the range, so zero bytes are silence.
  wave.append(data, '\0');
  // The stream is a temporary and closes at the end of the statement, so the file is complete when
  // the function returns.
  std::ofstream(file, std::ios::binary) << wave;
}

using kelvane::test_support::ScopedEnv;

// Tests fill this by position, so the order of the fields matters: {0} is an unlocked call of type
// 0 with a recording, {2, 0, false} a call of type 2 without one.
struct Row {
  int type = 0;
  int lock = 0;
  bool file = true;  // a recording exists at its stored path
  // When empty, Insert makes a number from the row's position: 1001 for the first row, 1002 for
  // the second.
  std::string caller = {};
  std::string note = {};
};

// What a dialog showed, in order: "msg <title>: <text>", "conf <question>",
// "multi <question>", "note <text>", "properties".
using Journal = std::vector<std::string>;

// An action that opens a dialog does not return until the dialog closes, so a test queues its
// answers first and then clicks. Meanwhile the responder timer fires in the dialog's event loop,
// and Respond journals and closes whatever is visible. When the click returns, the journal can be
// compared at once.
class SearchRecordActionsTest : public DesktopTest {
 protected:
  SearchRecordActionsTest() {
    responder_.setInterval(5);
    QObject::connect(&responder_, &QTimer::timeout, [this] { Respond(); });
    responder_.start();
  }

  void SetUp() override { recorder_.StartDevices(); }

 public:
  // Builds the frame on first use and returns the same one afterwards. The helpers below reach it
  // through here, so a test may insert rows or change settings before a frame exists.
  TSearchRecFrame& Frame() {
    if (!frame_) {
      frame_ = std::make_unique<TSearchRecFrame>(recorder_);
      frame_->InitFrame();
      frame_->ShowFrame();
      SearchRecordActions& actions = frame_->RecordActions();
      // The actions get the fixture's own dialog objects, because Respond watches exactly these
      // for becoming visible.
      actions.UseDialogs(
          {&msg_, &conf_, &multi_conf_, &progress_, &note_dialog_, &properties_dialog_});
      // No chooser opens here. The request is kept for the test to inspect and the prepared answer
      // is returned; save requests do not appear in the journal.
      actions.ChooseSaveFile = [this](const SaveFileRequest& request) {
        save_requests_.push_back(request);
        return save_answer_;
      };
      // Unlike a save request, the folder question goes into the journal, so its place before the
      // overwrite questions can be checked.
      actions.ChooseFolder = [this](const QString& caption) {
        journal_.push_back("folder " + ToUtf8(caption));
        return folder_answer_;
      };
    }
    return *frame_;
  }
  SearchRecordActions& Actions() { return Frame().RecordActions(); }
  template <class T>
  T* Find(const char* name) {
    // The qualification is needed: inside the class, plain Find would name this member and hide
    // the free function.
    return testing::Find<T>(Frame(), name);
  }

  // Stored paths are "<n>.wav" below a dated folder of the data folder.
  static std::string StoredPath(std::size_t n) {
    return "2024/05/01/" + std::to_string(n) + ".wav";
  }
  // Recordings are counted from 1 but list rows from 0, so after one search row 0 belongs to
  // DataFile(1) and row 2 to DataFile(3).
  fs::path DataFile(std::size_t n) const { return home_.path() / "Data" / StoredPath(n); }

  // Everything that tells rows apart comes from the running number n, which continues over several
  // calls. The third row gets the time 10:00:03, caller 1003 unless one is given, the path
  // 2024/05/01/3.wav and the id seq3.
  void Insert(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const std::size_t n = ++inserted_;
      ACallLogInfo r;
      r.StartDate = "2024-05-01";
      // The number is padded to two digits and used as the seconds, which gives distinct, rising
      // start times. It stays a valid time only up to 59 rows.
      r.StartTime = "10:00:" + std::string(n < 10 ? "0" : "") + std::to_string(n);
      r.DuringTime = "00:00:10";
      r.Chan = 1;
      r.LineID = "line 1";
      r.CallType = row.type;
      r.VIFlag = row.lock;
      r.CallerID = row.caller.empty() ? std::to_string(1000 + n) : row.caller;
      r.CNote = row.note;
      r.WaveFilePath = StoredPath(n);
      r.SeqID = "seq" + std::to_string(n);
      // A fatal assertion leaves only this helper, not the test. The row is already counted in
      // inserted_ by then, so the row count check in Search fails as well.
      ASSERT_EQ(recorder_.CallLog().InsertCallLog(r), 0);
      if (row.file) {
        fs::create_directories(DataFile(n).parent_path());
        // The number is part of the content, so a copy of one recording cannot be mistaken for
        // another. This is not playable sound; a test that plays must overwrite it with WriteWave.
        std::ofstream(DataFile(n), std::ios::binary) << "RIFF recording " << n;
      }
    }
  }

  // Finds every inserted row, in insertion order.
  void Search() {
    Find<QAction>("NodeCustom")->trigger();
    // The range covers the single day that Insert gives its rows, from midnight to the last
    // second.
    Find<QDateEdit>("DTDateFrom")->setDate(QDate(2024, 5, 1));
    Find<QTimeEdit>("DTTimeFrom")->setTime(QTime(0, 0));
    Find<QDateEdit>("DTDateTo")->setDate(QDate(2024, 5, 1));
    Find<QTimeEdit>("DTTimeTo")->setTime(QTime(23, 59, 59));
    Frame().RunSearch();
    // The search finishes in the background. qWaitFor keeps processing events while it polls,
    // which a plain loop would not do.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Frame().Searching(); }, kDeadlineMs));
    // Tests address records by row number, so they depend on every inserted row being listed.
    ASSERT_EQ(Frame().Model().rowCount(), static_cast<int>(inserted_));
  }

  // Replaces the selection with whole rows. clearSelection leaves the current index where it was,
  // so Select({}) gives a list with a focused row but nothing selected.
  void Select(const std::vector<int>& rows) {
    QTreeView* list = Find<QTreeView>("lvCalls");
    list->selectionModel()->clearSelection();
    for (int row : rows)
      list->selectionModel()->select(Frame().Model().index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  // Sets protection, login and role independently, so a test can also build odd mixtures such as
  // an administrator's role with nobody logged in.
  void Login(bool protection, bool logged_in, int role) {
    state_->SystemSettings.update(
        [protection](core::Settings& s) { s.LocalAccount.Enable = protection; });
    state_->LocalLoggedIn = logged_in;
    state_->LocalOperatorRole = role;
  }

  // Reads the stored records rather than the list model, so a test can compare what was saved with
  // what is shown. Rows with the same caller would collapse into one entry, so counting the result
  // needs distinct callers.
  std::map<std::string, ACallLogInfo> StoredByCaller() {
    std::map<std::string, ACallLogInfo> stored;
    for (const ACallLogInfo& r : rig_.CallRecords())
      stored[r.CallerID] = r;
    return stored;
  }

  // Picks one value from each record in list order, showing both which rows remain and where they
  // stand.
  std::vector<std::string> ListColumn(const std::function<std::string(const ACallLogInfo&)>& of) {
    std::vector<std::string> values;
    for (int row = 0; row < Frame().Model().rowCount(); ++row)
      values.push_back(of(Frame().Model().Record(row)));
    return values;
  }

  // The database fails every later change of a row.
  void BreakTheTable() {
    // Call this after Search, since the list has to be filled while the table still exists. Stored
    // records cannot be read afterwards; tests then check the list, the files and the journal.
    core::CallLogDb& db = recorder_.CallLog();
    std::lock_guard lock(db.CallLogDbLock);
    ASSERT_EQ(db.ConnectCallLogDB(), 0);
    // soci executes the statement when the temporary made by << is destroyed at the end of this
    // line, while the lock is still held.
    db.Connection() << "drop table CallLogTable";
  }

  // Answers the dialog that shows and writes it into the journal.
  void Respond() {
    // Handles at most one dialog per tick and does nothing when none is visible. Message boxes and
    // the properties use up no answer; the two kinds of question and the note dialog each take one
    // from the queue.
    if (msg_.isVisible()) {
      journal_.push_back(
          "msg " + ToUtf8(Caption(msg_)) + ": " +
          ToUtf8(msg_.findChild<QLabel*>(QStringLiteral("RzLabelMsg"))->text().trimmed()));
      msg_.accept();
    } else if (conf_.isVisible()) {
      journal_.push_back(
          "conf " +
          ToUtf8(conf_.findChild<QLabel*>(QStringLiteral("RzLabelMsg"))->text().trimmed()));
      // Only "yes" confirms; any other answer, including the default for an empty queue, presses
      // the cancel button.
      const char* button = NextAnswer() == "yes" ? "btnSure" : "btnCancel";
      conf_.findChild<QPushButton*>(QLatin1String(button))->click();
    } else if (multi_conf_.isVisible()) {
      journal_.push_back(
          "multi " +
          ToUtf8(multi_conf_.findChild<QLabel*>(QStringLiteral("RzLabelMsg"))->text().trimmed()));
      std::string answer = NextAnswer();
      // Presses cancel on the progress dialog while the question is still open, then answers that
      // question with no, so the action learns of the cancel only after the question closes.
      if (answer == "cancel, no") {
        progress_.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        answer = "no";
      }
      const std::map<std::string, const char*> buttons = {{"yes", "btnYes"},
                                                          {"no", "btnNO"},
                                                          {"yes to all", "btnYesAll"},
                                                          {"no to all", "btnNoAll"}};
      // at() throws for an answer that is not in the table, so a misspelled one cannot quietly
      // count as a no.
      multi_conf_.findChild<QPushButton*>(QLatin1String(buttons.at(answer)))->click();
    } else if (note_dialog_.isVisible()) {
      // Written down before the text is changed, so the journal shows the note the dialog was
      // opened with.
      journal_.push_back("note " + ToUtf8(note_dialog_.Note()));
      // Everything except "cancel" is typed in as the new note. With an empty queue that would be
      // the word "no", so a test that opens this dialog should queue an answer.
      const std::string answer = NextAnswer();
      if (answer == "cancel") {
        note_dialog_.reject();
        return;
      }
      // The editor is found by its type, plain or rich text, so the test does not depend on its
      // object name.
      if (auto* memo = note_dialog_.findChild<QPlainTextEdit*>())
        memo->setPlainText(ToQString(answer));
      else if (auto* rich = note_dialog_.findChild<QTextEdit*>())
        rich->setPlainText(ToQString(answer));
      note_dialog_.btnSureClick();
    } else if (properties_dialog_.isVisible()) {
      journal_.push_back("properties");
      properties_dialog_.reject();
    }
  }
  std::string NextAnswer() {
    // A question no test prepared for is refused instead of staying open and blocking the test.
    if (answers_.empty()) return "no";
    std::string answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  // The dialogs are declared before the frame that is given their addresses. Members are destroyed
  // in reverse order, so the frame goes first; keep this order.
  MsgForm msg_{state_->Texts};
  ConfForm conf_{state_->Texts};
  MultiConfForm multi_conf_;
  ProgressStatusForm progress_;
  TEditCallLogCommentForm note_dialog_;
  TRecLogPropertyForm properties_dialog_{[](std::string_view) { return std::string(); }};
  QTimer responder_;
  std::unique_ptr<TSearchRecFrame> frame_;
  // Grows with every insert and is never lowered by a delete. A second Search after deleting rows
  // would therefore fail its row count check.
  std::size_t inserted_ = 0;
  Journal journal_;
  std::deque<std::string> answers_;
  std::vector<SaveFileRequest> save_requests_;
  QString save_answer_;
  QString folder_answer_;
};

// The rights rule: who may change records gets a reaction from every action;
// anybody may open the properties.
struct RightsCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique in its list.
  const char* name;
  bool protection;
  bool logged_in;
  int role;
  bool allowed;
};

class RecordRightsTest : public SearchRecordActionsTest,
                         public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RecordRightsTest, OnlyOperatorsWithRightsChangeRecordsButAnybodySeesProperties) {
  const RightsCase& c = GetParam();
  // No mail program: a mail that is sent is reported as failed at once.
  const TempFolder empty_bin;
  const ScopedEnv path("PATH", empty_bin.path().string());
  Insert({{0}, {0}});
  Search();
  Login(c.protection, c.logged_in, c.role);
  // Checks the case itself against the core rule first, so a wrong entry in the table is not taken
  // for a fault of the actions.
  ASSERT_EQ(core::LocalChangesAllowed(*state_), c.allowed);
  Select({0});
  // The "no" goes to the delete question, which keeps the record for the actions after it, and
  // "cancel" goes to the note dialog. Without rights neither is used.
  answers_ = {"no", "cancel"};
  Find<QToolButton>("btnSave")->click();
  Find<QToolButton>("btnDel")->click();
  Find<QToolButton>("btnExport")->click();
  Find<QAction>("NodeMarkVI")->trigger();
  Find<QToolButton>("btnEditNote")->click();
  Find<QToolButton>("btnMail")->click();
  Find<QAction>("NodeProperty")->trigger();

  const std::string mail_text = DefaultText(core::TextId::LogComposeMailFail);
  // The message is compared only up to its first placeholder, since what is filled in there
  // varies. If the text had no '%', find would return npos and substr would take it whole.
  const std::string mail_failure = "msg " + DefaultText(core::TextId::MsgBoxError) + ": " +
                                   mail_text.substr(0, mail_text.find('%'));
  if (c.allowed) {
    EXPECT_EQ(save_requests_.size(), 2u);  // the recording, then the export
    // The delete question, the note, the mail failure and the properties. The assertion is fatal
    // because the entries are indexed next.
    ASSERT_EQ(journal_.size(), 4u);
    EXPECT_EQ(journal_[0], "conf " + DefaultText(core::TextId::LogConfirmDelRecord));
    EXPECT_EQ(journal_[1], "note ");
    EXPECT_THAT(journal_[2], ::testing::StartsWith(mail_failure));
    EXPECT_EQ(journal_[3], "properties");
    EXPECT_EQ(Frame().Model().Record(0).VIFlag, 1);
  } else {
    EXPECT_TRUE(save_requests_.empty());
    EXPECT_THAT(journal_, ElementsAre("properties"));
    EXPECT_EQ(Frame().Model().Record(0).VIFlag, 0);
  }
  const auto stored = StoredByCaller();
  EXPECT_EQ(stored.size(), 2u);
  // Caller 1001 is the selected row 0. The lock mark has to reach the database, not only the list.
  EXPECT_EQ(stored.at("1001").VIFlag, c.allowed ? 1 : 0);
}

// With protection off, a viewer who is not logged in may still change records. With it on, both a
// login and a sufficient role are needed: the last two cases each lack one of them.
INSTANTIATE_TEST_SUITE_P(
    Logins, RecordRightsTest,
    ::testing::Values(RightsCase{"ProtectionOff", false, false, core::kViewerRole, true},
                      RightsCase{"Administrator", true, true, core::kAdministratorRole, true},
                      RightsCase{"Viewer", true, true, core::kViewerRole, false},
                      RightsCase{"NobodyLoggedIn", true, false, core::kAdministratorRole, false}),
    [](const ::testing::TestParamInfo<RightsCase>& info) { return info.param.name; });

// Which buttons and menu items a selection offers.
struct AvailabilityCase {
  const char* name;
  std::vector<int> selected;
  // The five toolbar buttons share one expected state, while the menu items are listed one by one.
  bool buttons;
  std::map<std::string, bool> items;
};

class AvailabilityTest : public SearchRecordActionsTest,
                         public ::testing::WithParamInterface<AvailabilityCase> {};

TEST_P(AvailabilityTest, TheSelectionDecidesWhatIsOffered) {
  // Rows: a missed call, an answered call, a locked call, a failed callout.
  Insert({{2, 0, false}, {0, 0}, {1, 1}, {4, 0, false}});
  Search();
  for (const char* name : {"btnSave", "btnDel", "btnExport", "btnEditNote", "btnMail"})
    EXPECT_FALSE(Find<QToolButton>(name)->isEnabled()) << "before a selection: " << name;
  Select(GetParam().selected);
  for (const char* name : {"btnSave", "btnDel", "btnExport", "btnEditNote", "btnMail"})
    EXPECT_EQ(Find<QToolButton>(name)->isEnabled(), GetParam().buttons) << name;
  QMenu* menu = Find<QMenu>("SearchFramePopupMenu");
  // The item states are checked after this signal, which is emitted by hand so that no popup has
  // to open and wait for input.
  Q_EMIT menu->aboutToShow();
  std::map<std::string, bool> items;
  for (const auto& [name, enabled] : GetParam().items)
    items[name] = Find<QAction>(name.c_str())->isEnabled();
  // Comparing whole maps shows every wrong item in a single failure.
  EXPECT_EQ(items, GetParam().items);
}

// Export is offered for every selection, even an empty one. Delete, notes, properties, previous
// and next share one value here; the test with the focused list covers the case where previous and
// next differ.
std::map<std::string, bool> Items(bool save, bool lock, bool unlock, bool others) {
  return {{"NodeSaveAs", save},     {"NodeDel", others},          {"NodeExport", true},
          {"NodeMarkVI", lock},     {"NodeCancelVIMark", unlock}, {"NodeEditNotes", others},
          {"NodeProperty", others}, {"NodePrevious", others},     {"NodeNext", others}};
}

// The numbers are rows of the insert in the test: 0 missed, 1 answered, 2 locked, 3 failed
// callout. Selecting {1, 2} mixes an unlocked and a locked call, so both marking and unmarking are
// offered.
INSTANTIATE_TEST_SUITE_P(
    Selections, AvailabilityTest,
    ::testing::Values(
        AvailabilityCase{"Nothing", {}, false, Items(false, false, false, false)},
        AvailabilityCase{"MissedCall", {0}, true, Items(false, true, false, true)},
        AvailabilityCase{"FailedCallout", {3}, true, Items(false, true, false, true)},
        AvailabilityCase{"AnsweredCall", {1}, true, Items(true, true, false, true)},
        AvailabilityCase{"LockedCall", {2}, true, Items(true, false, true, true)},
        AvailabilityCase{"LockedAndUnlocked", {1, 2}, true, Items(true, true, true, true)},
        // The first selected row decides about saving.
        AvailabilityCase{"MissedFirst", {0, 1}, true, Items(false, true, false, true)}),
    [](const ::testing::TestParamInfo<AvailabilityCase>& info) { return info.param.name; });

TEST_F(SearchRecordActionsTest, PreviousAndNextNeedOnlyAFocusedRowWhenTheListHasTheFocus) {
  Insert({{0}, {0}});
  Search();
  Frame().show();
  // A widget has the keyboard focus only in the active window, so the frame is shown and activated
  // before the list is focused.
  QApplication::setActiveWindow(&Frame());
  QTreeView* list = Find<QTreeView>("lvCalls");
  list->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([list] { return list->hasFocus(); }, kDeadlineMs));
  // NoUpdate moves the current row without selecting it; the empty Select that follows clears the
  // selection but keeps this row current.
  list->selectionModel()->setCurrentIndex(Frame().Model().index(1, 0),
                                          QItemSelectionModel::NoUpdate);
  Select({});
  Q_EMIT Find<QMenu>("SearchFramePopupMenu")->aboutToShow();
  EXPECT_TRUE(Find<QAction>("NodePrevious")->isEnabled());
  EXPECT_TRUE(Find<QAction>("NodeNext")->isEnabled());
  EXPECT_FALSE(Find<QAction>("NodeDel")->isEnabled());
}

TEST_F(SearchRecordActionsTest, OneLockedRecordBlocksTheWholeDelete) {
  Insert({{0}, {1, 1}, {0}});
  Search();
  Select({0, 1, 2});
  Find<QAction>("NodeDel")->trigger();
  // The alert is the only entry: the confirmation question is not asked at all when a locked
  // record is among the selected ones.
  EXPECT_THAT(journal_, ElementsAre("msg " + DefaultText(core::TextId::MsgBoxAlerting) + ": " +
                                    DefaultText(core::TextId::LogDeleteLockAlert)));
  EXPECT_EQ(StoredByCaller().size(), 3u);
  EXPECT_EQ(Frame().Model().rowCount(), 3);
  for (std::size_t n = 1; n <= 3; ++n)
    EXPECT_TRUE(fs::exists(DataFile(n))) << n;
}

TEST_F(SearchRecordActionsTest, DeleteRemovesTheRowsAndRecordingsButNoFileOfAMissedCall) {
  // The missed call's stored path names a file that must stay.
  Insert({{0}, {2}, {1}, {0}});
  Search();
  EXPECT_EQ(Frame().StatusText(), QStringLiteral("共找到 4 条记录"));
  Select({0, 1, 3});
  answers_ = {"yes"};
  Find<QToolButton>("btnDel")->click();
  EXPECT_THAT(journal_, ElementsAre("conf 您确定要删除选中的 3 条记录吗?"));
  EXPECT_THAT(ListColumn([](const ACallLogInfo& r) { return r.CallerID; }), ElementsAre("1003"));
  EXPECT_EQ(Frame().StatusText(), QStringLiteral("共找到 1 条记录"));
  const auto stored = StoredByCaller();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored.contains("1003"));
  // Files 1 and 4 belong to the deleted rows 0 and 3. File 2 stays because its record, though
  // deleted, was a missed call, and file 3 because its row was not selected.
  EXPECT_FALSE(fs::exists(DataFile(1)));
  EXPECT_TRUE(fs::exists(DataFile(2)));
  EXPECT_TRUE(fs::exists(DataFile(3)));
  EXPECT_FALSE(fs::exists(DataFile(4)));
  EXPECT_FALSE(Actions().Busy());
  EXPECT_FALSE(progress_.isVisible());
}

TEST_F(SearchRecordActionsTest, DeletingThePlayingRecordingStopsAndClosesThePlayer) {
  Insert({{0}, {0}});
  // Replaces the placeholder content with real sound, long enough that playback does not end by
  // itself during the test.
  WriteWave(DataFile(1), 30);
  WriteWave(DataFile(2), 30);
  Search();
  Select({0});
  PlayBar& player = Frame().Player();
  player.ProcessPlay(false);
  ASSERT_TRUE(QTest::qWaitFor([&player] { return !player.PlayingFile().empty(); }, kDeadlineMs));
  // Another record's delete leaves the player as it is.
  Select({1});
  // One answer for each of the two deletes below.
  answers_ = {"yes", "yes"};
  Find<QToolButton>("btnDel")->click();
  ASSERT_FALSE(player.PlayingFile().empty());
  // equivalent compares the files themselves, so a different spelling of the same path does not
  // matter.
  EXPECT_TRUE(fs::equivalent(player.PlayingFile(), DataFile(1)));
  Select({0});
  Find<QToolButton>("btnDel")->click();
  EXPECT_TRUE(player.PlayingFile().empty());
  EXPECT_FALSE(fs::exists(DataFile(1)));
  EXPECT_EQ(Frame().Model().rowCount(), 0);
}

TEST_F(SearchRecordActionsTest, AnsweringNoToTheDeleteQuestionKeepsEverything) {
  Insert({{0}});
  Search();
  Select({0});
  answers_ = {"no"};
  Find<QAction>("NodeDel")->trigger();
  // A single record is asked about with the plain default text; the wording with a count appears
  // when three are selected.
  EXPECT_THAT(journal_, ElementsAre("conf " + DefaultText(core::TextId::LogConfirmDelRecord)));
  EXPECT_EQ(Frame().Model().rowCount(), 1);
  EXPECT_EQ(StoredByCaller().size(), 1u);
  EXPECT_TRUE(fs::exists(DataFile(1)));
}

TEST_F(SearchRecordActionsTest, ADeleteTheDatabaseRefusesKeepsRowsAndFilesAndSaysSo) {
  Insert({{0}, {0}});
  Search();
  Select({0, 1});
  // Dropped only after the search, so the list still shows both rows when the delete fails.
  BreakTheTable();
  answers_ = {"yes"};
  Find<QToolButton>("btnDel")->click();
  ASSERT_EQ(journal_.size(), 2u);
  EXPECT_EQ(journal_[1], "msg " + DefaultText(core::TextId::MsgBoxError) +
                             ": 有 2 条记录删除失败，" + "这些记录和它们的录音文件都已保留!");
  EXPECT_EQ(Frame().Model().rowCount(), 2);
  EXPECT_TRUE(fs::exists(DataFile(1)));
  EXPECT_TRUE(fs::exists(DataFile(2)));
}

// Export: the extension decides the format, letter case counting.
struct ExportCase {
  const char* file;
  bool database;
};

class ExportTest : public SearchRecordActionsTest,
                   public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportTest, ExactlyDotDatWritesADatabaseAnythingElseCommaText) {
  Insert({{0, 0, true, "5551"}, {1, 0, true, "5552"}, {0, 0, true, "5553"}});
  Search();
  Select({0, 2});
  const fs::path target = home_.path() / GetParam().file;
  save_answer_ = ToQString(target.string());
  Find<QToolButton>("btnExport")->click();
  ASSERT_EQ(save_requests_.size(), 1u);
  const SaveFileRequest& request = save_requests_.front();
  EXPECT_EQ(request.object_name, QStringLiteral("SaveDialog1"));
  EXPECT_THAT(request.filters,
              ElementsAre(QStringLiteral("数据库文件(*.dat)"), QStringLiteral("文本文件(*.txt)"),
                          QStringLiteral("Excel表格(*.csv)")));
  EXPECT_EQ(request.default_suffix, QStringLiteral("dat"));
  EXPECT_EQ(request.file_name, QStringLiteral("Call Log"));
  // The target does not exist yet, so no overwrite question may appear.
  EXPECT_TRUE(journal_.empty());
  const std::string content = ReadFile(target);
  if (GetParam().database) {
    // The explicit length of 16 includes the zero byte that ends the header; without it the string
    // would stop one byte earlier.
    EXPECT_TRUE(content.starts_with(std::string("SQLite format 3\0", 16)));
    std::vector<std::string> callers;
    for (const ACallLogInfo& r : core::test::StoredCallLogs(target))
      callers.push_back(r.CallerID);
    EXPECT_THAT(callers, ElementsAre("5551", "5553"));
  } else {
    std::vector<std::string> lines;
    std::string::size_type from = 0;
    // Takes the text between line ends and moves the start past each CR LF. A last line without
    // one would leave the start short of the content's size, which the next check catches.
    for (auto end = content.find("\r\n"); end != std::string::npos;
         from = end + 2, end = content.find("\r\n", from))
      lines.push_back(content.substr(from, end - from));
    EXPECT_EQ(from, content.size());  // every line ends with CR LF
    // One heading line and the two selected records; caller 5552 was not selected.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("主叫"));
    EXPECT_THAT(lines[1], ::testing::HasSubstr("5551"));
    EXPECT_THAT(lines[2], ::testing::HasSubstr("5553"));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ExportTest,
                         ::testing::Values(ExportCase{"calls.dat", true},
                                           ExportCase{"calls.DAT", false},
                                           ExportCase{"calls.csv", false},
                                           ExportCase{"calls.txt", false}),
                         [](const ::testing::TestParamInfo<ExportCase>& info) {
                           std::string name = info.param.file;
                           // Test names may not contain a dot, so calls.DAT becomes calls_DAT.
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST_F(SearchRecordActionsTest, ExportOverAFileAsksAndNoLeavesIt) {
  Insert({{0}});
  Search();
  Select({0});
  const fs::path target = home_.path() / "calls.csv";
  std::ofstream(target) << "keep";
  save_answer_ = ToQString(target.string());
  answers_ = {"no"};
  Find<QAction>("NodeExport")->trigger();
  EXPECT_THAT(journal_, ElementsAre("conf 文件'" + target.string() + "'已存在，要覆盖它吗?"));
  EXPECT_EQ(ReadFile(target), "keep");
}

// Copying several recordings where two targets exist: the questions asked
// and the summary follow the answers.
struct CopyCase {
  const char* name;
  std::deque<std::string> answers;
  // How many overwrite questions must show, which is fewer than the existing targets when an
  // answer holds for the rest.
  std::size_t questions;
  std::string summary;
  std::vector<bool> replaced;  // the two existing targets
  bool third = true;           // the third recording is copied
};

class CopyToFolderTest : public SearchRecordActionsTest,
                         public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyToFolderTest, TheOverwriteAnswersDecideWhatIsCopied) {
  const CopyCase& c = GetParam();
  Insert({{0}, {0}, {1}});
  Search();
  const TempFolder target;
  for (std::size_t n : {1u, 2u}) {
    // Copies keep their dated folders below the chosen one, as in 2024/05/01/1.wav, so the files
    // in the way have to be created there.
    fs::create_directories((target.path() / StoredPath(n)).parent_path());
    std::ofstream(target.path() / StoredPath(n)) << "old";
  }
  folder_answer_ = ToQString(target.path().string());
  answers_ = c.answers;
  Select({0, 1, 2});
  Find<QAction>("NodeSaveAs")->trigger();
  ASSERT_GE(journal_.size(), 2u);
  EXPECT_EQ(journal_.front(), "folder " + DefaultText(core::TextId::LogSelectPathToSave));
  // Counts only the overwrite questions, leaving out the folder entry and the summary that are
  // also in the journal.
  EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                          [](const std::string& line) { return line.starts_with("multi "); }),
            static_cast<std::ptrdiff_t>(c.questions));
  EXPECT_EQ(journal_.back(), "msg " + DefaultText(core::TextId::MsgBoxAlerting) + ": " + c.summary);
  for (std::size_t n : {1u, 2u})
    EXPECT_EQ(ReadFile(target.path() / StoredPath(n)),
              c.replaced[n - 1] ? ReadFile(DataFile(n)) : std::string("old"))
        << n;
  EXPECT_EQ(fs::exists(target.path() / StoredPath(3)), c.third);
  if (c.third) {
    EXPECT_EQ(ReadFile(target.path() / StoredPath(3)), ReadFile(DataFile(3)));
  }
  EXPECT_FALSE(progress_.isVisible());
}

// In NoThenYes the first target is kept, the second replaced and the third copied freely, so 2 of
// 3 are reported. A no to all still lets the third through because nothing is in its way, giving 1
// of 3.
INSTANTIATE_TEST_SUITE_P(
    Answers, CopyToFolderTest,
    ::testing::Values(
        CopyCase{"NoToAll",
                 {"no to all"},
                 1,
                 "导出完成! 选中了 3 个文件，成功导出了 1 个文件",
                 {false, false}},
        CopyCase{"YesToAll", {"yes to all"}, 1, "导出完成! 成功导出了 3 个文件", {true, true}},
        // Cancelled while the first question shows: nothing more is copied.
        CopyCase{"Cancel",
                 {"cancel, no"},
                 1,
                 "导出完成! 选中了 3 个文件，成功导出了 0 个文件",
                 {false, false},
                 false},
        CopyCase{"NoThenYes",
                 {"no", "yes"},
                 2,
                 "导出完成! 选中了 3 个文件，成功导出了 2 个文件",
                 {false, true}}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

TEST_F(SearchRecordActionsTest, SavingOneRecordingAsksForAFileAndAboutOverwriting) {
  Insert({{0}, {0, 0, false}});
  Search();
  // A missing recording is named by its stored path.
  Select({1});
  Find<QToolButton>("btnSave")->click();
  EXPECT_THAT(journal_, ElementsAre("msg " + DefaultText(core::TextId::MsgBoxError) +
                                    ": 找不到录音文件 '" + StoredPath(2) + "'"));
  EXPECT_TRUE(save_requests_.empty());
  journal_.clear();

  Select({0});
  const fs::path target = home_.path() / "saved.wav";
  std::ofstream(target) << "old";
  save_answer_ = ToQString(target.string());
  // The toolbar button takes the "no" and leaves the old file; the menu item then takes the "yes"
  // and replaces it.
  answers_ = {"no", "yes"};
  Find<QToolButton>("btnSave")->click();
  ASSERT_EQ(save_requests_.size(), 1u);
  EXPECT_EQ(save_requests_[0].object_name, QStringLiteral("SaveDialogCallLog"));
  EXPECT_THAT(save_requests_[0].filters, ElementsAre(QStringLiteral("Windows Wav File(*.wav)")));
  EXPECT_EQ(save_requests_[0].default_suffix, QStringLiteral("wav"));
  // The suggested name is the last part of the stored path, without its dated folders.
  EXPECT_EQ(save_requests_[0].file_name, QStringLiteral("1.wav"));
  EXPECT_EQ(ReadFile(target), "old");
  Find<QAction>("NodeSaveAs")->trigger();
  EXPECT_EQ(ReadFile(target), ReadFile(DataFile(1)));
  EXPECT_THAT(journal_, ElementsAre("conf 文件'" + target.string() + "'已存在，要覆盖它吗?",
                                    "conf 文件'" + target.string() + "'已存在，要覆盖它吗?"));
}

TEST_F(SearchRecordActionsTest, LockAndUnlockShowOnlyWhatWasStored) {
  Insert({{0}, {0, 1}, {0}});
  Search();
  Select({0, 1});
  Find<QAction>("NodeMarkVI")->trigger();
  EXPECT_THAT(ListColumn([](const ACallLogInfo& r) { return std::to_string(r.VIFlag); }),
              ElementsAre("1", "1", "0"));
  EXPECT_EQ(StoredByCaller().at("1001").VIFlag, 1);
  // Row 1 was locked and row 2 was not. Both end up unlocked, while row 0 keeps the mark it got
  // above.
  Select({1, 2});
  Find<QAction>("NodeCancelVIMark")->trigger();
  EXPECT_THAT(ListColumn([](const ACallLogInfo& r) { return std::to_string(r.VIFlag); }),
              ElementsAre("1", "0", "0"));
  EXPECT_EQ(StoredByCaller().at("1002").VIFlag, 0);
  EXPECT_TRUE(journal_.empty());

  BreakTheTable();
  Select({1, 2});
  Find<QAction>("NodeMarkVI")->trigger();
  // The list must keep its earlier values, since a mark that was not stored may not be shown.
  EXPECT_THAT(ListColumn([](const ACallLogInfo& r) { return std::to_string(r.VIFlag); }),
              ElementsAre("1", "0", "0"));
  EXPECT_THAT(journal_, ElementsAre("msg " + DefaultText(core::TextId::MsgBoxError) +
                                    ": 有 2 条记录的锁定标志修改失败!"));
}

TEST_F(SearchRecordActionsTest, ANoteOfTwoHundredChineseCharactersIsStoredWhole) {
  Insert({{0, 0, true, "", "旧备注"}, {0}});
  Search();
  std::string note;
  // Each character takes three bytes in UTF-8, so the note is 600 bytes long. Alternating two
  // characters makes a cut or shifted text show up in the comparison.
  for (int i = 0; i < 200; ++i)
    note += (i % 2) ? "录" : "音";
  Select({0, 1});
  answers_ = {note};
  Find<QToolButton>("btnEditNote")->click();
  EXPECT_THAT(journal_, ElementsAre("note 旧备注"));
  EXPECT_EQ(Frame().Model().Record(0).CNote, note);
  EXPECT_EQ(Frame().Model().Record(1).CNote, "");  // only the first selected row
  EXPECT_EQ(StoredByCaller().at("1001").CNote, note);

  // A note the database refuses is not shown.
  BreakTheTable();
  journal_.clear();
  answers_ = {"新备注"};
  Find<QAction>("NodeEditNotes")->trigger();
  EXPECT_EQ(Frame().Model().Record(0).CNote, note);
  EXPECT_THAT(journal_,
              ElementsAre("note " + note, "msg " + DefaultText(core::TextId::MsgBoxError) + ": " +
                                              DefaultText(core::TextId::LogSaveNoteFail)));
}

TEST_F(SearchRecordActionsTest, TheMailDraftGoesToTheMailProgramOnlyInSendModeZero) {
  state_->SystemSettings.update([](core::Settings& s) {
    s.MailParams.SendMode = 1;
    // The placeholder stands twice because only its first occurrence is filled in: caller 8001
    // gives the subject "8001 %cid%".
    s.MailParams.SubjectTemplate = "%cid% %cid%";
  });
  Insert({{0, 0, true, "8001"}});
  Search();
  Select({0});
  {
    // Any other send mode sends nothing: no mail program, and no message that it is missing.
    const TempFolder no_tools;
    const ScopedEnv path("PATH", no_tools.path().string());
    Find<QToolButton>("btnMail")->click();
    EXPECT_TRUE(journal_.empty());
  }
  const TempFolder bin;
  const fs::path args = bin.path() / "xdg-email.args";
  std::ofstream(bin.path() / "xdg-email")
      << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << args.string() << ".tmp' && mv '" << args.string()
      << ".tmp' '" << args.string() << "'\n";
  fs::permissions(bin.path() / "xdg-email", fs::perms::owner_all);
  const char* system_path = std::getenv("PATH");
  // The test's folder comes first, so its script is found before an installed one. The rest of the
  // path stays because the script needs mv.
  const ScopedEnv path("PATH", bin.path().string() + ":" + (system_path ? system_path : "/bin"));
  state_->SystemSettings.update([](core::Settings& s) { s.MailParams.SendMode = 0; });
  Find<QToolButton>("btnMail")->click();
  // The script runs as its own process and may finish after the click returns.
  ASSERT_TRUE(QTest::qWaitFor([&args] { return fs::exists(args); }, kDeadlineMs));
  std::vector<std::string> words;
  std::istringstream in(ReadFile(args));
  for (std::string word; std::getline(in, word, '\0');)
    words.push_back(word);
  ASSERT_GE(words.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(words.begin(), words.begin() + 5),
              ElementsAre("--utf8", "--attach", DataFile(1).string(), "--subject", "8001 %cid%"));
  EXPECT_TRUE(journal_.empty());
}

// The export's save dialog: a name typed without an extension takes the
// extension of the filter chosen in the dialog, and that extension decides
// the format written.
TEST_F(DesktopTest, TheChosenFilterGivesANameTypedWithoutExtensionItsExtension) {
  TempFolder folder{"kelvane-save-dialog"};
  const QStringList filters = QtFilters(Default(core::TextId::FilterExportRecords));
  ASSERT_EQ(filters.size(), 3);
  struct Case {
    int filter;  // position in the list
    const char* file;
    bool database;
  };
  // The filters are tried last to first, and each case expects the extension of its own filter.
  for (const Case& c : {Case{2, "export2.csv", false}, Case{1, "export2.txt", false},
                        Case{0, "export2.dat", true}}) {
    SCOPED_TRACE(c.file);
    // One timer per case, destroyed at the end of the loop body, so it cannot outlive the case it
    // refers to.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&c] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(top);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        // As the user does: the filter from its list, then a name.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setFocus();
        // Two steps up reach the first of the three filters from any starting position; then the
        // case's number of steps down reaches its own. Filter 1 is up, up, down.
        for (int i = 0; i < 2; ++i)
          QTest::keyClick(types, Qt::Key_Up);
        for (int i = 0; i < c.filter; ++i)
          QTest::keyClick(types, Qt::Key_Down);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("export2"));
        // accept is protected in QFileDialog but public in QDialog. The cast makes the call
        // compile, and as the function is virtual the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    answer.start();
    // Blocks until the timer has answered. The default suffix is dat in every case, so a result
    // ending in .csv shows that the chosen filter wins over it.
    const QString chosen =
        DefaultSaveFile(nullptr, {QStringLiteral("SaveDialog1"), filters, QStringLiteral("dat"),
                                  ToQString((folder.path() / "Call Log").string())});
    EXPECT_EQ(ToUtf8(chosen), (folder.path() / c.file).string());
    EXPECT_EQ(core::records::ExportsAsDatabase(ToUtf8(chosen)), c.database);
  }
}

}  // namespace
}  // namespace kelvane::desktop::testing
