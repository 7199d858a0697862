#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stop_token>
#include <vector>

#include "core/config/text_format.h"
#include "core/model/call_log_info.h"
#include "core/records/record_action_env.h"
#include "core/records/record_copy.h"
#include "file_choosers.h"
#include "record_commands.h"

class QAction;
class QMenu;
class QToolButton;
class QTreeView;
class QWidget;

namespace kelvane::desktop {

class PlayBar;
class ProgressStatusForm;
class SearchResultModel;
class TEditCallLogCommentForm;
class TRecLogPropertyForm;

// The main window's dialogs that the record actions show.
struct RecordActionDialogs {
  MsgForm* msg = nullptr;
  ConfForm* conf = nullptr;
  MultiConfForm* multi_conf = nullptr;
  ProgressStatusForm* progress = nullptr;
  TEditCallLogCommentForm* note = nullptr;
  TRecLogPropertyForm* properties = nullptr;
};

// The search page's record actions on the selected rows: save or copy
// recordings, delete records with their recordings, export, lock and
// unlock, the note, the properties and the recording mail. Their tool
// buttons and record-menu items are made here; availability follows the
// selection and the menu's opening. Every action but the properties needs
// the local rights and otherwise does nothing. Copying, deleting and
// exporting run on a worker while a progress window shows and the page's
// events keep running; the worker's questions are answered on the page's
// thread. Everything else runs on the page's thread.
class SearchRecordActions : public RecordCommands {
  Q_OBJECT

 public:
  // The buttons are made as children of `page`; `menu` gets the items
  // before its select-all item. `player` is stopped and closed when the file
  // it plays is deleted. `recorder`, `calls`, `model`, `menu` and `player`
  // outlive this object.
  SearchRecordActions(core::Recorder& recorder, QTreeView& calls, SearchResultModel& model,
                      QMenu& menu, PlayBar& player, QWidget& page);
  ~SearchRecordActions() override;

  // The tool buttons in their order on the tool bar.
  std::vector<QToolButton*> ToolButtons() const;
  // Without its dialog an action that needs one does nothing.
  void UseDialogs(const RecordActionDialogs& dialogs) {
    dialogs_ = dialogs;
    UseMessageDialogs(dialogs.msg, dialogs.conf, dialogs.multi_conf);
  }

  // The file and folder choosers; a cancel gives an empty text. Replaceable
  // because native dialogs cannot be driven without a display.
  std::function<QString(const SaveFileRequest&)> ChooseSaveFile;
  std::function<QString(const QString& caption)> ChooseFolder;

  // Availability.
  void InitFrame();
  void lvCallsClick();
  void SearchFramePopupMenuPopup();

  // The actions.
  void NodeSaveAsClick();
  void NodeDelClick();
  void NodeExportClick();
  void NodeMarkVIClick();
  void NodeCancelVIMarkClick();
  void NodeEditNotesClick();
  void NodePropertyClick();
  void btnMailClick();
  // Copies the selected rows' recordings into a chosen folder; the number
  // of failures.
  int CopyRecordingsTo();

 Q_SIGNALS:
  // Deleted records left the list.
  void recordsRemoved();

 private:
  void CreateWidgets(QWidget& page);
  void Connect();
  std::vector<int> SelectedRows() const;
  const core::ACallLogInfo* FirstSelected() const;
  std::vector<core::ACallLogInfo> RecordsOf(const std::vector<int>& rows) const;
  int RowOf(std::int32_t id) const;
  bool Allowed() const;
  void StopPlayerOn(const std::filesystem::path& file);
  void SetLock(bool locked);
  // Runs `work` on a worker while the progress window shows and this
  // thread's events keep running; returns when it has ended.
  void RunWithProgress(const std::function<void(const core::records::ActionProgress&)>& work);

  QTreeView& calls_;
  SearchResultModel& model_;
  QMenu& menu_;
  PlayBar& player_;
  RecordActionDialogs dialogs_;

  QToolButton* btnSave_ = nullptr;
  QToolButton* btnDel_ = nullptr;
  QToolButton* btnExport_ = nullptr;
  QToolButton* btnEditNote_ = nullptr;
  QToolButton* btnMail_ = nullptr;
  QAction* NodeSaveAs_ = nullptr;
  QAction* NodeDel_ = nullptr;
  QAction* NodeExport_ = nullptr;
  QAction* NodeMarkVI_ = nullptr;
  QAction* NodeCancelVIMark_ = nullptr;
  QAction* NodeEditNotes_ = nullptr;
  QAction* NodeProperty_ = nullptr;
};

}  // namespace kelvane::desktop
