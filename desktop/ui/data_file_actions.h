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

class QWidget;

namespace kelvane::core {
class CoreState;
class Recorder;
enum class TextId : std::size_t;
}  // namespace kelvane::core

namespace kelvane::desktop {

class ConfForm;
class MsgForm;
class MultiConfForm;
class ProgressRunner;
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
class DataFileActions : public QObject {
  Q_OBJECT

 public:
  // `recorder` outlives this object; dialogs open over `window`.
  DataFileActions(core::Recorder& recorder, QWidget& window);
  ~DataFileActions() override;

  // Without its dialogs a command shows no question and does nothing.
  void UseDialogs(const DataFileDialogs& dialogs) { dialogs_ = dialogs; }

  // The file and folder choosers; a cancel gives an empty text. Replaceable
  // because native dialogs cannot be driven without a display.
  std::function<QString(const SaveFileRequest&)> ChooseOpenFile;
  std::function<QString(const SaveFileRequest&)> ChooseSaveFile;
  std::function<QString(const QString& caption)> ChooseFolder;

  void NodeBackupClick();
  void ImportRecords();
  void ExportAllRecords();
  void ExportAllWaveFiles();

  // Whether a command's worker runs.
  bool Busy() const;

 private:
  core::records::RecordActionEnv Env() const;
  void ShowMessage(core::TextId caption, const QString& text);
  bool Confirm(const QString& question);
  core::records::OverwriteAnswer AskOverwrite(const QString& question);
  void Log(const std::vector<core::records::ActionLogLine>& lines);
  QString Text(core::TextId id) const;
  QString Format(core::TextId id, std::initializer_list<core::FormatArg> args) const;

  core::Recorder& recorder_;
  core::CoreState& state_;
  DataFileDialogs dialogs_;
  ProgressRunner* runner_;
};

}  // namespace kelvane::desktop
