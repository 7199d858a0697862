/*
 * Drives the line and device property dialogs through their named widgets and checks what OK,
 * Cancel and a refused OK leave behind. A typical test prepares an ini file or a row in the shared
 * state, opens the dialog, edits it by widget name and calls the OK handler directly. It then
 * compares places that must agree: the keys in the file, the row in memory and what the start-up
 * reader makes of the file. Ini sections count lines and boards from one, while the code counts
 * them from zero.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <functional>
#include <optional>

#include <soci/soci.h>

#include "common_dialogs.h"
#include "core/config/language_file.h"
#include "core/db/line_properties.h"
#include "core/db/small_databases.h"
#include "core/db/sqlite_file.h"
#include "core/engine/device_startup.h"
#include "desktop_fixture.h"
#include "dev_pro_form.h"
#include "language_applier.h"
#include "line_prop_form.h"
#include "platform/ini_file.h"
#include "qt_text.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// findChild searches the whole tree below root. ASSERT_NE needs a function returning void, so a
// wrong name is recorded as a failure and null goes back to the caller.
template <class T>
T* FindNamed(QObject& root, const QString& name) {
  T* found = root.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

QLineEdit* Edit(QObject& form, const char* name) {
  return FindNamed<QLineEdit>(form, QLatin1String(name));
}
QComboBox* Combo(QObject& form, const char* name) {
  return FindNamed<QComboBox>(form, QLatin1String(name));
}
QCheckBox* Check(QObject& form, const char* name) {
  return FindNamed<QCheckBox>(form, QLatin1String(name));
}
void SetTime(QObject& form, const char* picker, int h, int m, int s) {
  FindNamed<QTimeEdit>(form, QLatin1String(picker))->setTime(QTime(h, m, s));
}

std::optional<std::string> Key(const fs::path& ini, const char* section, const char* key) {
  const platform::IniFile file(ini);
  // nullopt tells an absent key from a key with an empty value, which the checks on keys that must
  // not be written depend on.
  if (!file.has_key(section, key)) return std::nullopt;
  return file.read_string(section, key);
}

// The working time shown by a dialog's time-section group.
void SetSections(QObject& form, bool all_day, const std::array<core::ATimeSection, 3>& sections) {
  // Setting a widget from code works while it is disabled, so the sections can be filled in after
  // the all-day box has greyed them out.
  Check(form, "check24hours")->setChecked(all_day);
  for (int i = 0; i < 3; ++i) {
    const QString n = QString::number(i + 1);
    FindNamed<QCheckBox>(form, QStringLiteral("checkTimeSection") + n)
        ->setChecked(sections[i].Enable);
    // The array counts from zero and the widget names from one: sections[1] goes to
    // checkTimeSection2, DTTimeSec2From and DTTimeSec2To.
    FindNamed<QTimeEdit>(form, QStringLiteral("DTTimeSec%1From").arg(n))
        ->setTime(QTime::fromString(ToQString(sections[i].From), QStringLiteral("HH:mm:ss")));
    FindNamed<QTimeEdit>(form, QStringLiteral("DTTimeSec%1To").arg(n))
        ->setTime(QTime::fromString(ToQString(sections[i].To), QStringLiteral("HH:mm:ss")));
  }
}

// Ties together the file linepro.ini, the channel rows in state_ and the calls recorded by
// device_. StartWith sets up the first two and marks where the new authcode calls begin; Open
// shows the dialog; Row, Key and AuthCodes read the outcome.
class LinePropFormTest : public DesktopTest {
 protected:
  static constexpr int kChannel = 2;  // section [Line3]

  LinePropFormTest() { state_->ChannelTable.ChannelCount = 4; }

  // The codes handed to the message server since the last StartWith.
  std::vector<std::string> AuthCodes() {
    // An entry is the channel, a blank and the code: code ab12 on channel 2 gives "2 ab12".
    std::vector<std::string> codes;
    const auto calls = device_.calls_named("authcode");
    for (std::size_t i = authcodes_seen_; i < calls.size(); ++i)
      codes.push_back(std::to_string(calls[i].a) + " " + calls[i].text);
    return codes;
  }

  fs::path LinePro() const { return home_.path() / "System" / "linepro.ini"; }

  // The file as given and the rows as the start-up reader leaves them.
  void StartWith(const std::string& linepro) {
    // Also clears away the directory that the refused-write case puts at this path. An empty text
    // leaves no file at all, and the reader then runs without one.
    fs::remove_all(LinePro());
    if (!linepro.empty()) home_.Write("System/linepro.ini", linepro);
    core::LoadLineProperties(LinePro(), state_->ChannelTable, state_->ChannelTableLock);
    // Counted after the load, so that nothing recorded up to here shows in AuthCodes.
    authcodes_seen_ = device_.calls_named("authcode").size();
  }

  // The one dialog, shown for `channel`.
  LinePropForm& Open(int channel = kChannel) {
    // Built on first use, so a test can write the system ini file before the dialog exists. Later
    // calls reuse it with its lists as they stand.
    if (!form_) form_ = std::make_unique<LinePropForm>(recorder_);
    form_->SetChannelIndex(channel);
    form_->show();
    return *form_;
  }

  // A copy, so a row taken before an edit can be compared with the row after it. The result is
  // dereferenced without a check; the channel must exist.
  core::AChanInfo Row(int channel = kChannel) { return *state_->CopyChannel(channel); }

  std::unique_ptr<LinePropForm> form_;
  std::size_t authcodes_seen_ = 0;
};

TEST_F(LinePropFormTest, WhatOkWritesTheStartUpReaderReadsBackAsTheRowHoldsIt) {
  // The fourth case stores -1, the global mode, and its expected StartMode of 3 comes from this
  // setting.
  state_->SystemSettings.update(
      [](core::Settings& s) { s.RecInfo.RecControlMode = core::start_mode::kManual; });
  using Keys = std::vector<std::pair<const char*, std::optional<std::string>>>;
  struct Case {
    const char* name;
    std::string file_before;
    std::function<void(LinePropForm&)> edit;
    Keys keys;  // in [Line3] afterwards; empty: absent
    int start_mode;
    std::vector<std::string> authcodes;
  };
  const Case cases[] = {
      {"voltage with polarity, every field",
       "",
       [](LinePropForm& f) {
         Edit(f, "editLineName")->setText(QStringLiteral("\"前台\""));
         Combo(f, "comboAgentID")->setEditText(QStringLiteral("007"));
         Combo(f, "comboAgentName")->setEditText(QStringLiteral("张三"));
         Combo(f, "comboComment")->setEditText(QStringLiteral("  night shift  "));
         Edit(f, "editAuthCode")->setText(QStringLiteral("ab12"));
         // The list position is one above the stored mode, as position 0 is the global mode: 0
         // stores -1, 1 stores 0, 2 stores 1 and 5 stores 4.
         Combo(f, "comboRecStartMode")->setCurrentIndex(1);
         Check(f, "checkPolarity")->setChecked(true);
         Check(f, "checkDisableAGC")->setChecked(true);
         SetTime(f, "DTTimeMinLen", 0, 0, 10);
         SetTime(f, "DTTimeMaxLen", 1, 30, 0);
         // Times of a section that is off are stored too: section 3 is disabled, yet TimeSec3To
         // must read 21:00:00.
         SetSections(f, false,
                     {{{false, "00:00:00", "00:00:00"},
                       {true, "08:00:00", "17:30:00"},
                       {false, "20:00:00", "21:00:00"}}});
       },
       {{"LineName", "\"前台\""},
        {"Comment", "night shift"},
        {"RecordStartMode", "0"},
        {"PolarityEnable", "1"},
        {"AGCEnable", "0"},
        {"CallerIDNotifyEnable", "0"},
        {"MaxRecfileLen", "01:30:00"},
        {"24hoursEnable", "0"},
        {"TimeSec2From", "08:00:00"},
        {"TimeSec3To", "21:00:00"},
        {"RecStartKey", std::nullopt}},
       0,
       {"2 ab12"}},
      {"key control",
       "",
       [](LinePropForm& f) {
         // Key control writes the two key fields and leaves PolarityEnable and WPRecStopKey out of
         // the file.
         Combo(f, "comboRecStartMode")->setCurrentIndex(2);
         Edit(f, "editRecStartKey")->setText(QStringLiteral("*1"));
         Edit(f, "editRecStopKey")->setText(QStringLiteral("#9"));
       },
       {{"RecordStartMode", "1"},
        {"RecStartKey", "*1"},
        {"RecStopKey", "#9"},
        {"WPRecStopKey", std::nullopt},
        {"PolarityEnable", std::nullopt}},
       1,
       {}},
      {"wireless desk phone: the stop-key box is WPRecStopKey",
       "[Line3]\nRecStopKey=77\n",
       [](LinePropForm& f) {
         // The same edit box serves another key in this mode, so RecStopKey=77 from the file must
         // survive while # goes to WPRecStopKey.
         Combo(f, "comboRecStartMode")->setCurrentIndex(5);
         EXPECT_TRUE(Edit(f, "editRecStartKey")->isHidden());
         Edit(f, "editRecStopKey")->setText(QStringLiteral("#"));
       },
       {{"RecordStartMode", "4"}, {"WPRecStopKey", "#"}, {"RecStopKey", "77"}},
       4,
       {}},
      {"a mode outside the list shows and stores as the global mode",
       "[Line3]\nRecordStartMode=9\nRecStartKey=12\nPolarityEnable=1\nAuthCode=c1\n",
       [](LinePropForm& f) {
         // Mode 9 shows as position 0. RecStartKey and the hidden polarity box keep their stored
         // values, and the unchanged code c1 is not sent again.
         EXPECT_EQ(Combo(f, "comboRecStartMode")->currentIndex(), 0);
         EXPECT_TRUE(Check(f, "checkPolarity")->isHidden());
       },
       {{"RecordStartMode", "-1"}, {"RecStartKey", "12"}, {"PolarityEnable", "1"}},
       3,
       {}},
      {"key control to voltage keeps the keys",
       "[Line3]\nRecordStartMode=1\nRecStartKey=12\nRecStopKey=34\n",
       [](LinePropForm& f) {
         EXPECT_EQ(Edit(f, "editRecStartKey")->text(), QStringLiteral("12"));
         EXPECT_EQ(Edit(f, "editRecStopKey")->text(), QStringLiteral("34"));
         Combo(f, "comboRecStartMode")->setCurrentIndex(1);
       },
       {{"RecordStartMode", "0"},
        {"PolarityEnable", "0"},
        {"RecStartKey", "12"},
        {"RecStopKey", "34"}},
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith(c.file_before);
    LinePropForm& form = Open();
    c.edit(form);
    form.btnSureClick();
    EXPECT_TRUE(form.Confirmed());
    EXPECT_FALSE(form.isVisible());
    for (const auto& [key, value] : c.keys)
      EXPECT_EQ(Key(LinePro(), "Line3", key), value) << key;
    const platform::IniFile file(LinePro());
    // Reading the file back must give the same properties as the row, so a restart changes
    // nothing.
    EXPECT_EQ(core::ReadLineProperties(file, kChannel), Row().LinePro);
    EXPECT_EQ(Row().StartMode, c.start_mode);
    EXPECT_EQ(AuthCodes(), c.authcodes);
  }
}

TEST_F(LinePropFormTest, RefusedOkWritesNothingAndKeepsTheDialogOpen) {
  const auto texts = state_->Texts.get();
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void(LinePropForm&)> edit;
    std::string message;
  };
  const Case cases[] = {
      {"minimum equal to maximum", [] {},
       [](LinePropForm& f) {
         // Equal lengths are already refused: the maximum must be longer than the minimum.
         SetTime(f, "DTTimeMinLen", 0, 0, 10);
         SetTime(f, "DTTimeMaxLen", 0, 0, 10);
       },
       (*texts)[core::TextId::LogLengthInvalid]},
      {"maximum before minimum", [] {},
       [](LinePropForm& f) { SetTime(f, "DTTimeMinLen", 4, 0, 0); },
       (*texts)[core::TextId::LogLengthInvalid]},
      {"a line break in a value",
       [this] {
         // The web line edit or the line-property table may leave one in the row.
         state_->UpdateChannel(kChannel, [](core::AChanInfo& ch) { ch.LinePro.Comment = "a\nb"; });
       },
       [](LinePropForm&) {}, (*texts)[core::TextId::LogLineBreakInvalid]},
      {"the file cannot be written", [this] { fs::create_directories(LinePro()); },
       [](LinePropForm&) {}, "linepro.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith("");
    // Runs after StartWith, which would otherwise remove the directory or reload the row that the
    // case prepared, and before the snapshot, which has to contain the line break.
    c.before();
    const core::AChanInfo before = Row();
    LinePropForm& form = Open();
    // A changed code in each case, so an empty AuthCodes shows that the refusal came before the
    // code was handed over.
    Edit(form, "editAuthCode")->setText(QStringLiteral("9999"));
    c.edit(form);
    form.btnSureClick();
    EXPECT_FALSE(form.Confirmed());
    EXPECT_TRUE(form.isVisible());
    // A directory at this path is not a regular file, so the check holds in the unwritable case as
    // well.
    EXPECT_FALSE(fs::is_regular_file(LinePro()));
    EXPECT_EQ(Row().LinePro, before.LinePro);
    EXPECT_TRUE(AuthCodes().empty());
    MsgForm* message = FindNamed<MsgForm>(form, QStringLiteral("TMsgForm"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(Caption(*message), ToQString((*texts)[core::TextId::MsgBoxError]));
    EXPECT_THAT(ToUtf8(FindNamed<QLabel>(*message, QStringLiteral("RzLabelMsg"))->text()),
                HasSubstr(c.message));
    message->close();
    form.btnCancelClick();
  }
}

TEST_F(LinePropFormTest, HistoryListsKeepTheLatestThirtyMostRecentFirst) {
  // Written before the first Open builds the dialog. The empty History2 is skipped on loading, and
  // on saving the two entries left are renumbered, so TotalHistoryNum becomes 2 and History3
  // disappears.
  WriteSystemIni(
      "[LineProAgentIDHistory]\nTotalHistoryNum=3\nHistory1=007\nHistory2=\nHistory3=008\n");
  auto items = [](QComboBox* combo) {
    std::vector<std::string> list;
    for (int i = 0; i < combo->count(); ++i)
      list.push_back(ToUtf8(combo->itemText(i)));
    return list;
  };
  auto ok_with_comment = [this](const std::string& comment) {
    LinePropForm& form = Open(0);
    Combo(form, "comboComment")->setEditText(ToQString(comment));
    form.btnSureClick();
    ASSERT_TRUE(form.Confirmed());
  };
  std::vector<std::string> expected;
  for (int i = 1; i <= 31; ++i) {
    const std::string comment = std::string("c").append(std::to_string(i));
    ok_with_comment(comment);
    // Mirrors the list in the dialog: after 31 rounds it runs from c31 down to c1, and dropping
    // the last leaves c31 to c2.
    expected.insert(expected.begin(), comment);
  }
  expected.pop_back();  // c1, the 31st
  EXPECT_EQ(items(Combo(*form_, "comboComment")), expected);
  // Reusing an entry moves it to the top; the top one stays where it is.
  ok_with_comment("c5");
  ok_with_comment("c5");
  // Moving c5 removes its old place, so the count stays 30 and c2 remains last.
  std::erase(expected, "c5");
  expected.insert(expected.begin(), "c5");
  ASSERT_EQ(expected.size(), 30u);
  EXPECT_EQ(items(Combo(*form_, "comboComment")), expected);
  EXPECT_EQ(items(Combo(*form_, "comboAgentID")), (std::vector<std::string>{"007", "008"}));

  form_.reset();  // the lists are saved when the dialog goes
  const fs::path ini = state_->SystemIniPath();
  EXPECT_EQ(Key(ini, "LineProCommentHistory", "TotalHistoryNum"), "30");
  EXPECT_EQ(Key(ini, "LineProCommentHistory", "History1"), "c5");
  EXPECT_EQ(Key(ini, "LineProCommentHistory", "History30"), "c2");
  EXPECT_EQ(Key(ini, "LineProAgentIDHistory", "TotalHistoryNum"), "2");
  EXPECT_EQ(Key(ini, "LineProAgentIDHistory", "History3"), std::nullopt);
  // A second dialog starts from the file alone and must show the same order.
  LinePropForm again(recorder_);
  EXPECT_EQ(items(Combo(again, "comboComment")), expected);
}

TEST_F(LinePropFormTest, AgentListsComeFromTheAgentDatabaseInStep) {
  const fs::path agents = home_.path() / "System" / "Agents.dat";
  ASSERT_TRUE(core::EnsureAgentsDatabase(agents));
  {
    // The block closes this connection before the dialog reads the database. The rows go in as
    // 003, 001, 002 and are expected in order of AgentID.
    auto db = core::OpenSqliteFile(agents);
    ASSERT_TRUE(db);
    *db << "insert into AgentTable (AgentID, AgentName) values "
           "('003', 'Cai'), ('001', 'An'), ('002', NULL)";
  }
  StartWith("[Line3]\nAgentID=x9\n");
  LinePropForm& form = Open();
  QComboBox* ids = Combo(form, "comboAgentID");
  QComboBox* names = Combo(form, "comboAgentName");
  ASSERT_EQ(ids->count(), 3);
  EXPECT_EQ(ids->itemText(0), QStringLiteral("001"));
  EXPECT_EQ(names->itemText(1), QString());
  // x9 is in no database row, yet the stored value is shown.
  EXPECT_EQ(ids->currentText(), QStringLiteral("x9"));
  ids->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, which Qt sends on a user's choice, so the test emits
  // it.
  emit ids->activated(2);
  EXPECT_EQ(names->currentText(), QStringLiteral("Cai"));
  names->setCurrentIndex(0);
  emit names->activated(0);
  EXPECT_EQ(ids->currentText(), QStringLiteral("001"));
}

TEST_F(LinePropFormTest, KeyBoxesTakeOnlyKeyDigits) {
  LinePropForm& form = Open();
  Combo(form, "comboRecStartMode")->setCurrentIndex(2);
  // The start key takes X and the stop key does not. The letter A and the blank are dropped in
  // both, and the start box stops at four characters: 123456 leaves 1234.
  const struct {
    const char* box;
    const char* typed;
    const char* kept;
  } cases[] = {
      {"editRecStartKey", "1A X*#", "1X*#"},
      {"editRecStopKey", "1A X*#", "1*#"},
      {"editRecStartKey", "123456", "1234"},
  };
  for (const auto& c : cases) {
    QLineEdit* box = Edit(form, c.box);
    box->clear();
    QTest::keyClicks(box, QLatin1String(c.typed));
    EXPECT_EQ(box->text(), QLatin1String(c.kept)) << c.box << " " << c.typed;
  }
}

class DevProFormTest : public DesktopTest {
 protected:
  static constexpr int kBoard = 2;  // section [Board3]

  DevProFormTest() {
    // kBoard is 2, so three boards are the least that give it a row. form_ is already built when
    // this body runs; the values reach it through SetBoardIndex and show.
    state_->BoardTable.BoardCount = 3;
    state_->UpdateBoard(kBoard, [](core::ABoardInfo& b) {
      b.Name = "127.0.0.3";
      b.Serial = "SN-3";
      b.Comment = "back office";
    });
  }

  fs::path DevPro() const { return home_.path() / "System" / "devpro.ini"; }
  core::ABoardPro Row() { return state_->CopyBoard(kBoard)->BoardPro; }

  DevProForm form_{recorder_};
};

TEST_F(DevProFormTest, OkWritesTheWorkingTimeThatTheStartUpReaderReadsBack) {
  // The second case has a section that runs past midnight, 22:00:00 to 06:00:00, and must be
  // stored as given.
  const core::ABoardPro cases[] = {
      // The disabled sections are stored as they stand.
      {true, {{{true, "09:00:00", "17:00:00"}, {}, {false, "01:00:00", "02:00:00"}}}},
      {false, {{{}, {true, "08:00:00", "12:30:00"}, {true, "22:00:00", "06:00:00"}}}},
  };
  for (const core::ABoardPro& pro : cases) {
    SCOPED_TRACE(pro.AllDayEnable);
    form_.SetBoardIndex(kBoard);
    form_.show();
    EXPECT_EQ(Edit(form_, "editDevNo")->text(), QStringLiteral("3"));
    EXPECT_EQ(Edit(form_, "editIPAddr")->text(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(Edit(form_, "editSerial")->text(), QStringLiteral("SN-3"));
    EXPECT_EQ(Edit(form_, "editComment")->text(), QStringLiteral("back office"));
    SetSections(form_, pro.AllDayEnable, pro.TimeSec);
    EXPECT_EQ(Check(form_, "checkTimeSection1")->isEnabled(), !pro.AllDayEnable);
    form_.btnSureClick();
    EXPECT_TRUE(form_.Stored());
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(Key(DevPro(), "Board3", "24hoursEnable"), pro.AllDayEnable ? "1" : "0");
    EXPECT_EQ(Row(), pro);
    EXPECT_EQ(core::ReadBoardProperties(platform::IniFile(DevPro()), kBoard), pro);
  }
}

TEST_F(DevProFormTest, CancelOrAFailedWriteStoresNothing) {
  const core::ABoardPro before = Row();
  const struct {
    const char* name;
    bool cancel;
  } cases[] = {{"cancel", true}, {"the file cannot be written", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory in the file's place makes the write fail. It stays there, so the cancel case
    // comes first to be tested on a free path.
    if (!c.cancel) fs::create_directories(DevPro());
    form_.SetBoardIndex(kBoard);
    form_.show();
    Check(form_, "check24hours")->setChecked(false);
    Check(form_, "checkTimeSection2")->setChecked(true);
    Edit(form_, "editComment")->setText(QStringLiteral("edited"));
    if (c.cancel) {
      FindNamed<QPushButton>(form_, QStringLiteral("btnCancel"))->click();
    } else {
      form_.btnSureClick();
      EXPECT_TRUE(form_.isVisible());
      EXPECT_TRUE(FindNamed<MsgForm>(form_, QStringLiteral("TMsgForm"))->isVisible());
      FindNamed<MsgForm>(form_, QStringLiteral("TMsgForm"))->close();
      form_.reject();
    }
    EXPECT_FALSE(form_.Stored());
    EXPECT_FALSE(fs::is_regular_file(DevPro()));
    EXPECT_EQ(Row(), before);
    form_.show();  // shows the row again: the edited comment was not stored
    EXPECT_EQ(Edit(form_, "editComment")->text(), QStringLiteral("back office"));
    // The row starts as all-day, so the box unticked above must come back ticked.
    EXPECT_TRUE(Check(form_, "check24hours")->isChecked());
    form_.reject();
  }
}

// An edited comment is kept where the box comments are read from at every
// start, and shows at once and when the dialog opens again.
TEST_F(DevProFormTest, AnEditedCommentIsStoredForTheBox) {
  form_.SetBoardIndex(kBoard);
  form_.show();
  Edit(form_, "editComment")->setText(QStringLiteral("  front desk  "));
  form_.btnSureClick();
  EXPECT_TRUE(form_.Stored());
  EXPECT_EQ(state_->CopyBoard(kBoard)->Comment, "front desk");
  // Board 2 counts as 3 in the key name, and the blanks around the text are gone.
  EXPECT_EQ(Key(home_.path() / "tavo.ini", "Network", "Comment3"), "front desk");
  // Emptied first, so the comment found afterwards can only come from the file.
  state_->UpdateBoard(kBoard, [](core::ABoardInfo& b) { b.Comment.clear(); });
  core::LoadDeviceComments(*state_);
  EXPECT_EQ(state_->CopyBoard(kBoard)->Comment, "front desk");
  form_.show();
  EXPECT_EQ(Edit(form_, "editComment")->text(), QStringLiteral("front desk"));
  form_.reject();
}

TEST_F(DesktopTest, PropertyDialogsTakeTheLanguageFile) {
  core::TLanguageFile english;
  ASSERT_TRUE(english.SetFileName(home_.path() / "Lang" / "English.ini"));
  LinePropForm line(recorder_);
  DevProForm device(recorder_);
  TranslateForm(&line, english);
  TranslateForm(&device, english);
  // The last lines of each section: a misnamed component would stop short of them.
  EXPECT_EQ(FindNamed<QPushButton>(line, QStringLiteral("btnCancel"))->text(),
            QStringLiteral("Cancel"));
  EXPECT_EQ(Combo(line, "comboRecStartMode")->itemText(5),
            QStringLiteral("Wireless desk phone mode"));
  EXPECT_EQ(FindNamed<QPushButton>(device, QStringLiteral("btnCancel"))->text(),
            QStringLiteral("Cancel"));
  EXPECT_EQ(device.windowTitle(), QStringLiteral("Device properties"));
}

}  // namespace
}  // namespace kelvane::desktop::testing
