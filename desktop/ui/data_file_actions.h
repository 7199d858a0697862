#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/config/text_format.h"
#include "core/records/record_action_env.h"
#include "core/records/record_copy.h"
#include "file_choosers.h"
#include "record_commands.h"

class QWidget;

namespace kelvane::desktop {

class ProgressStatusForm;

// The main window's dialogs that the data file commands show.
struct DataFileDialogs {
  MsgForm* msg = nullptr;
  ConfForm* conf = nullptr;
  MultiConfForm* multi_conf = nullptr;
  ProgressStatusForm* progress = nullptr;
};

// The File menu's commands on the call records and recordings: backup to
// the backup folder, import of another call-record file, export of all
// records and of all recordings. The long part of each runs on a worker
// while the progress window shows with its cancel button and the window's
// events keep running; the worker's questions are answered on this thread,
// with no database lock held.
class DataFileActions : public RecordCommands {
  Q_OBJECT

 public:
  // `recorder` outlives this object; dialogs open over `window`.
  DataFileActions(core::Recorder& recorder, QWidget& window);
  ~DataFileActions() override;

  // Without its dialogs a command shows no question and does nothing.
  void UseDialogs(const DataFileDialogs& dialogs) {
    dialogs_ = dialogs;
    UseMessageDialogs(dialogs.msg, dialogs.conf, dialogs.multi_conf);
  }

  // The file and folder choosers; a cancel gives an empty text. Replaceable
  // because native dialogs cannot be driven without a display.
  std::function<QString(const SaveFileRequest&)> ChooseOpenFile;
  std::function<QString(const SaveFileRequest&)> ChooseSaveFile;
  std::function<QString(const QString& caption)> ChooseFolder;

  void NodeBackupClick();
  void ImportRecords();
  void ExportAllRecords();
  void ExportAllWaveFiles();

 private:
  DataFileDialogs dialogs_;
};

}  // namespace kelvane::desktop
