/*
 * Runs the backup, import and export commands from click to closing message. Each command turns
 * away when busy, gathers its input on the UI thread, hands the long work to the runner with the
 * progress window, and then reports the outcome the worker filled in. Backup and the export of
 * recordings also count the matching calls first and ask for confirmation. Questions that arise
 * during an export travel from the worker back to the UI thread, and a stop request can end the
 * wait for them.
 */
#include "data_file_actions.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/backup/all_records_export.h"
#include "core/backup/record_backup.h"
#include "core/backup/record_import.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/db/call_log_db.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "core/views/call_cell_text.h"
#include "progress_runner.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

using core::TextId;
namespace backup = core::backup;
namespace records = core::records;

}  // namespace

DataFileActions::DataFileActions(core::Recorder& recorder, QWidget& window)
    : RecordCommands(recorder, &window) {
  setObjectName(QStringLiteral("DataFileActions"));
  // The choosers keep a reference to the window, so it must live as long as they can be called.
  ChooseOpenFile = [&window](const SaveFileRequest& request) {
    return DefaultOpenFile(&window, request);
  };
  ChooseSaveFile = [&window](const SaveFileRequest& request) {
    return DefaultSaveFile(&window, request);
  };
  ChooseFolder = [&window](const QString& caption) { return ChooseFolderIn(&window, caption); };
}

DataFileActions::~DataFileActions() = default;

void DataFileActions::NodeBackupClick() {
  // The window's events keep running during a command, so another click can arrive before the
  // first command has ended.
  if (Busy()) return;
  // Copied once, so the check, the log line and the backup use the same folder even if the
  // settings change while the question is open.
  const std::string folder = state_.SystemSettings.get()->BackupInfo.BackupPath;
  if (const auto problem = backup::BackupFolderProblem(folder, state_.AppDir)) {
    ShowMessage(TextId::MsgBoxAlerting, Text(*problem), MessageKind::kWarning);
    return;
  }
  int count = 0;
  {
    // The inner block ends the busy cursor before a message or question appears.
    const BusyCursor busy;
    count = recorder_.CallLog().CountCallLogs(true, false);
  }
  if (count < 0) {
    // The database cannot be read: nothing is known to be backed up.
    ShowMessage(TextId::MsgBoxError, Format(TextId::LogBackupFail, {std::int64_t{0}}));
    return;
  }
  if (count == 0) {
    ShowMessage(TextId::MsgBoxAlerting, Text(TextId::LogAlreadyBackup));
    return;
  }
  if (!Confirm(Format(TextId::LogConfirmBackup, {std::int64_t{count}}))) return;
  state_.logs.LogMessage(core::FormatText((*state_.Texts.get())[TextId::LogBackupStart], {folder}),
                         core::kLogAlert);
  const records::RecordActionEnv env = Env();
  backup::BackupOutcome outcome;
  {
    const BusyCursor busy;
    // The worker fills `outcome` by reference and it is read right after Run(), so Run() must not
    // return before the work has ended.
    runner_->Run(
        dialogs_.progress,
        [&](const records::ActionProgress& control) {
          outcome = backup::BackupRecords(env, std::filesystem::path(folder), control);
        },
        Text(TextId::LogOnBackuping));
  }
  // Written before the error check, so the lines gathered up to a failure reach the log too.
  Log(outcome.log);
  if (!outcome.error.empty()) {
    state_.logs.LogMessage(outcome.error, core::kLogError);
    ShowMessage(TextId::MsgBoxError, ToQString(outcome.error));
    return;
  }
  // Past this point the backup ran through. Records that failed change only the caption; the
  // summary is shown either way.
  ShowMessage(outcome.failed ? TextId::MsgBoxError : TextId::MsgBoxAlerting,
              ToQString(outcome.summary));
}

void DataFileActions::ImportRecords() {
  if (Busy()) return;
  const QString file =
      ChooseOpenFile({QStringLiteral("OpenDialog1"), QtFilters(Text(TextId::FilterImportRecords)),
                      QStringLiteral("dat"), QString()});
  if (file.isEmpty()) return;
  const std::filesystem::path path(ToUtf8(file));
  // With an error code the lookup does not throw; a path that cannot be examined counts as not
  // existing.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    ShowMessage(TextId::MsgBoxError, Text(TextId::LogImportFileNotExist));
    return;
  }
  const records::RecordActionEnv env = Env();
  backup::ImportOutcome outcome;
  {
    const BusyCursor busy;
    runner_->Run(
        dialogs_.progress,
        [&](const records::ActionProgress& control) {
          outcome = backup::ImportRecordsFrom(env, path, control);
        },
        Text(TextId::LogOnImportingRecords));
  }
  Log(outcome.log);
  using Result = backup::ImportOutcome::Result;
  // A cancelled import is the user's own choice, so its summary appears under the ordinary caption
  // and not as an error.
  const bool ok = outcome.result == Result::kDone || outcome.result == Result::kCancelled;
  ShowMessage(ok ? TextId::MsgBoxAlerting : TextId::MsgBoxError, ToQString(outcome.summary));
}

void DataFileActions::ExportAllRecords() {
  if (Busy()) return;
  const QString file =
      ChooseSaveFile({QStringLiteral("SaveDialog1"), QtFilters(Text(TextId::FilterExportRecords)),
                      QStringLiteral("dat"), QStringLiteral("CallLog")});
  if (file.isEmpty()) return;
  const records::RecordActionEnv env = Env();
  const core::CallTextColumns columns = ShownTextColumns();
  backup::AllRecordsExportOutcome outcome;
  runner_->Run(dialogs_.progress, [&](const records::ActionProgress& control) {
    // Called on the worker, while the dialog has to open on the UI thread; the answer comes back
    // through `yes`.
    const backup::ReplaceQuestion replace = [this, &control](const std::string& question) {
      // Written on this thread before the worker reads it (the wait orders them).
      auto yes = std::make_shared<bool>(false);
      // The posted function holds its own copy of the question and a share of `yes`, so both stay
      // valid even if a stop ends the wait before it has run.
      const bool asked = runner_->OnUiThread(
          [this, yes, question] { *yes = Confirm(ToQString(question)); }, control.stop);
      // A question that was not asked counts as no, so a stop never leads to replacing a file.
      return asked && *yes;
    };
    outcome = backup::ExportAllRecords(env, std::filesystem::path(ToUtf8(file)), columns, replace,
                                       control);
  });
  using Result = backup::AllRecordsExportOutcome::Result;
  switch (outcome.result) {
    case Result::kRefused:
      ShowMessage(TextId::MsgBoxAlerting, Text(TextId::LogDestPathInvalid), MessageKind::kWarning);
      break;
    case Result::kDone:
      ShowMessage(TextId::MsgBoxAlerting, Text(TextId::LogOperationSucc));
      break;
    case Result::kFailed:
      ShowMessage(TextId::MsgBoxError, Text(TextId::LogOperationFail));
      break;
    case Result::kCancelled:
      ShowMessage(TextId::MsgBoxAlerting, Format(TextId::LogExportCancelled, {ToUtf8(file)}));
      break;
    // The user has just refused the replacement, so there is nothing to tell.
    case Result::kDeclined:
      break;
  }
}

void DataFileActions::ExportAllWaveFiles() {
  if (Busy()) return;
  int count = 0;
  {
    const BusyCursor busy;
    count = recorder_.CallLog().CountCallLogs(false, true);
  }
  // Zero and a negative count both end here, before any question or folder chooser opens.
  if (count <= 0) {
    ShowMessage(TextId::MsgBoxAlerting, Text(TextId::LogNoRecordingFiles));
    return;
  }
  if (!Confirm(Format(TextId::LogConfirmExport, {std::int64_t{count}}))) return;
  const QString folder = ChooseFolder(Text(TextId::LogSelectPathToSave));
  if (folder.isEmpty()) return;
  const records::RecordActionEnv env = Env();
  backup::AllRecordingsExportOutcome outcome;
  runner_->Run(
      dialogs_.progress,
      [&](const records::ActionProgress& control) {
        // Built inside the work because it needs this run's stop signal, which exists only once
        // the runner supplies `control`.
        const records::OverwriteQuestion ask = OverwriteQuestion(control.stop);
        outcome =
            backup::ExportAllRecordings(env, std::filesystem::path(ToUtf8(folder)), ask, control);
      },
      Text(TextId::LogOnExportingFiles));
  // A failure of the export as a whole ends here; otherwise the copy's own log and summary tell
  // how the files fared.
  if (outcome.failed) {
    ShowMessage(TextId::MsgBoxError, Text(TextId::LogOperationFail));
    return;
  }
  Log(outcome.copy.log);
  ShowMessage(TextId::MsgBoxAlerting, ToQString(outcome.copy.summary));
}

}  // namespace kelvane::desktop
