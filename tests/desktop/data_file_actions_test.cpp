// The File menu's backup and import driven through the main window's menu
// and the real dialogs, on a real CallLog.dat and real recording files.
#include "data_file_actions.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common_dialogs.h"
#include "core/config/text_format.h"
#include "core/db/call_log_db.h"
#include "desktop_fixture.h"
#include "main_window.h"
#include "qt_text.h"
#include "stored_call_logs.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Builds the expected message from the built-in text, so the tests hold no copy of its wording.
std::string Formatted(core::TextId id, std::initializer_list<core::FormatArg> args) {
  return core::FormatText(core::TextDefault(id), args);
}

class DataFileActionsTest : public DesktopTest {
 protected:
  // The timer repeats and also fires inside the modal loops of the dialogs, so one responder can
  // answer a whole chain of them while the tested call is still blocked.
  DataFileActionsTest() {
    responder_.setInterval(5);
    QObject::connect(&responder_, &QTimer::timeout, [this] { Respond(); });
    responder_.start();
  }

  // Answers the dialog that shows and writes it into the journal.
  void Respond() {
    const auto text = [](QDialog& d) {
      return ToUtf8(d.findChild<QLabel*>(QStringLiteral("RzLabelMsg"))->text().trimmed());
    };
    // One dialog is answered per tick. The journal entry is written before the dialog closes, so
    // the entries keep the order in which the dialogs appeared.
    if (msg_.isVisible()) {
      journal_.push_back("msg " + ToUtf8(Caption(msg_)) + ": " + text(msg_));
      msg_.accept();
    } else if (conf_.isVisible()) {
      journal_.push_back("conf " + text(conf_));
      conf_.findChild<QPushButton*>(QStringLiteral("btnSure"))->click();
    }
  }

  TempFolder backup_{"kelvane-backup"};
  // The dialogs take their texts from the state in the base class, which is built before these
  // members.
  MsgForm msg_{state_->Texts};
  ConfForm conf_{state_->Texts};
  MultiConfForm multi_conf_;
  ProgressStatusForm progress_;
  // Declared last and so destroyed first, before the dialogs that its callback looks at.
  QTimer responder_;
};

TEST_F(DataFileActionsTest, BackupFromTheToolBarThenImportOfTheBackupFromTheMenu) {
  for (const char* path : {"20240501/1.wav", "20240501/2.wav"}) {
    // Both records share date and time and differ only in the recording's path.
    core::ACallLogInfo r;
    r.StartDate = "2024-05-01";
    r.StartTime = "10:00:00";
    r.WaveFilePath = path;
    ASSERT_EQ(recorder_.CallLog().InsertCallLog(r), 0);
    // The content repeats the path, so a file copied under the wrong name would be noticed.
    home_.Write(fs::path("Data") / path, std::string("voice ") + path);
  }
  auto window = MakeWindow();
  state_->SystemSettings.update(
      [this](core::Settings& s) { s.BackupInfo.BackupPath = backup_.path().string() + "/"; });
  auto* actions = new DataFileActions(recorder_, *window);
  // The actions must use the fixture's own dialogs, as Respond watches no others.
  actions->UseDialogs({&msg_, &conf_, &multi_conf_, &progress_});
  std::vector<SaveFileRequest> opened;
  // Stands in for the file dialog: it keeps the request for the checks below and picks the call
  // log inside the backup, which exists only once the backup has run.
  actions->ChooseOpenFile = [&](const SaveFileRequest& request) {
    opened.push_back(request);
    return ToQString((backup_.path() / "System/CallLog.dat").string());
  };
  window->SetMenuHandler(QStringLiteral("NodeBackup"), [actions] { actions->NodeBackupClick(); });
  window->SetMenuHandler(QStringLiteral("NodeImport"), [actions] { actions->ImportRecords(); });

  // The tool button has no handler of its own here; it reaches the one set for NodeBackup.
  Find<QToolButton>(*window, "btnBackup")->click();
  EXPECT_EQ(backup_.Read("Data/20240501/2.wav"), "voice 20240501/2.wav");
  EXPECT_FALSE(state_->SystemSettings.get()->BackupInfo.LastBackupDate.empty());
  // Nothing new was recorded since the first backup, so this one asks no question and only reports
  // that all is backed up.
  Find<QAction>(*window, "NodeBackup")->trigger();
  Find<QAction>(*window, "NodeImport")->trigger();

  const std::string alerting =
      "msg " + std::string(core::TextDefault(core::TextId::MsgBoxAlerting));
  EXPECT_THAT(
      journal_,
      ElementsAre("conf " + Formatted(core::TextId::LogConfirmBackup, {std::int64_t{2}}),
                  alerting + ": " + Formatted(core::TextId::LogBackupEnd, {std::int64_t{2}}),
                  alerting + ": " + Formatted(core::TextId::LogAlreadyBackup, {}),
                  // The backup holds the same two records: none is added a second time.
                  alerting + ": " +
                      Formatted(core::TextId::LogImportRecordsSkipped,
                                {std::int64_t{0}, std::int64_t{2}})));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].object_name, QStringLiteral("OpenDialog1"));
  EXPECT_EQ(opened[0].default_suffix, QStringLiteral("dat"));
  EXPECT_EQ(opened[0].filters, QStringList{QStringLiteral("数据库文件(*.dat)")});
  // The import went into the log that already held both records, so a count of 4 would mean
  // duplicates.
  EXPECT_EQ(core::test::StoredCallLogs(recorder_.CallLog().CallLogDbPath()).size(), 2u);
  EXPECT_FALSE(actions->Busy());
  EXPECT_FALSE(progress_.isVisible());
}

// A cancel while the replacement is asked about keeps the old file and
// says so.
TEST_F(DataFileActionsTest, ACancelledExportOfAllRecordsKeepsTheOldFileAndSaysSo) {
  StoreCall("2024-05-01", "20240501/1.wav");
  // The target exists already, which is what brings up the question about replacing it.
  backup_.Write("all.csv", "the export of last week");
  const fs::path target = backup_.path() / "all.csv";
  auto window = MakeWindow();
  auto* actions = new DataFileActions(recorder_, *window);
  actions->UseDialogs({&msg_, &conf_, &multi_conf_, &progress_});
  actions->ChooseSaveFile = [&target](const SaveFileRequest&) {
    return ToQString(target.string());
  };
  // The cancel button is pressed while the question shows, then the
  // question is answered yes.
  responder_.stop();
  // Takes the place of the stopped responder, which could otherwise answer yes before the cancel
  // was pressed.
  QTimer canceller;
  canceller.setInterval(5);
  QObject::connect(&canceller, &QTimer::timeout, [this] {
    // Cancel comes first and the yes follows in the same tick: the yes must not override the
    // cancel.
    if (conf_.isVisible() && progress_.isVisible())
      progress_.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    Respond();
  });
  canceller.start();
  actions->ExportAllRecords();
  // Two entries are due, the question and then the closing message. Waiting for them lets the
  // event loop deliver a message that comes after the call has returned.
  ASSERT_TRUE(QTest::qWaitFor([this] { return journal_.size() >= 2; }, kDeadlineMs));
  EXPECT_EQ(journal_.back(), "msg " + std::string(core::TextDefault(core::TextId::MsgBoxAlerting)) +
                                 ": " +
                                 Formatted(core::TextId::LogExportCancelled, {target.string()}));
  EXPECT_EQ(backup_.Read("all.csv"), "the export of last week");
}

// The export of every record as CSV heads its columns in the chosen language.
TEST_F(DataFileActionsTest, AllRecordsExportedAsTextAreHeadedInTheChosenLanguage) {
  core::ACallLogInfo r;
  r.StartDate = "2024-05-01";
  r.StartTime = "10:00:00";
  r.CallerID = "5551234";
  ASSERT_EQ(recorder_.CallLog().InsertCallLog(r), 0);
  auto window = MakeWindow();
  window->show();
  // The language is switched before the export, since the header is expected in the language then
  // in force.
  window->ApplyLanguage(QStringLiteral("English"));
  auto* actions = new DataFileActions(recorder_, *window);
  actions->UseDialogs({&msg_, &conf_, &multi_conf_, &progress_});
  actions->ChooseSaveFile = [this](const SaveFileRequest&) {
    return ToQString((backup_.path() / "calls.csv").string());
  };
  actions->ExportAllRecords();
  const std::string text = backup_.Read("calls.csv");
  // Without a line end, find gives npos and the whole text is taken, which the failure output then
  // shows.
  const std::string header = text.substr(0, text.find("\r\n"));
  // Also proves that nothing, not even a byte order mark, precedes the first heading.
  EXPECT_TRUE(header.starts_with("Direction,")) << header;
  EXPECT_NE(header.find("Caller ID"), std::string::npos) << header;
  Leave(*window);
}

}  // namespace
}  // namespace kelvane::desktop::testing
