#pragma once

#include <QDialog>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config/settings_checks.h"
#include "core/engine/line_name_pusher.h"
#include "message_kind.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QWidget;

namespace Ui {
class SysSettingsForm;
}

namespace kelvane::core {
class CoreState;
class Recorder;
struct Settings;
class TLanguageFile;
struct SmtpOutcome;
enum class DbProbeResult;
enum class TextId : std::size_t;
}  // namespace kelvane::core

namespace kelvane::desktop {

class ConfForm;
class DeviceListTab;
class FolderListEditor;
class MsgForm;

// The system settings: every tab shows the settings in memory when the
// dialog is shown; OK checks the values, writes system.ini (and the mail
// template) through the recorder, which applies at once what the running
// program takes, and sets the start at logon; Cancel forgets every edit.
// The mail and database tests run on worker threads, so the dialog stays
// usable while they wait for a server. Created once; user-interface thread.
class TSysSettingsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSysSettingsForm(core::Recorder& recorder, QWidget* parent = nullptr);
  ~TSysSettingsForm() override;

  // The tabs and controls this installation offers: the web tab with the
  // web feature, the single-function program's reduced set.
  void ApplyFeatureSwitches();
  // The lists that the language's common texts name (the device tab's
  // connection modes, channel types and list headers).
  void TranslateLists(const core::TLanguageFile& language);

  // The program that the start at logon runs.
  void SetProgramPath(std::filesystem::path program) { program_ = std::move(program); }
  // How a folder or a database file is chosen (a dialog unless replaced);
  // empty when nothing was chosen.
  std::function<QString(const QString& title)> ChooseFolder;
  std::function<QString()> ChooseFile;
  // The file system of a folder, for the one-folder-per-disk rule.
  core::FileSystemProbe FileSystems = core::FileSystemOf;

  void btnSureClick();
  void btnCancelClick();
  // 0 when every recording folder has a disk of its own, else -1 after
  // telling the user.
  int CheckOneDirPerDrive();

  bool MailTestRunning() const { return mail_worker_.joinable(); }
  bool SyncRunning() const { return sync_.valid(); }
  bool DatabaseTestRunning() const { return db_worker_.joinable(); }
  bool RecordDirsEdited() const;
  bool FindDirsEdited() const;
  bool ForbiddenNumbersEdited() const { return numbers_edited_; }
  bool MailBodyEdited() const { return mail_body_edited_; }

 Q_SIGNALS:
  // OK wrote the edited device list: the box comments are read again, and
  // the live view re-captions its boxes.
  void deviceListSaved();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // At the first showing: as large as the fullest tab asks, within the screen.
  void FitToTabs();
  void ConnectHandlers();
  void SetKeyFilters();
  void FormShow();
  void ShowGeneral(const core::Settings& s);
  void ShowRecordControl(const core::Settings& s);
  void ShowDiskSpace(const core::Settings& s);
  void ShowRemoteControl(const core::Settings& s);
  void ShowWebAccess(const core::Settings& s);
  void ShowWarning(const core::Settings& s);
  void ShowMailLogDatabase(const core::Settings& s);
  void FillLocalIPLists();
  void ShowWebAddresses(int port);

  // Enable rules.
  void RecControlClick(int mode);
  int CheckedRecControlMode() const;
  void checkAutoRunClick();
  void checkLimitMaxDtmfLenClick();
  void checkStopRecvDtmfClick();
  void checkAutoAlertClick();
  void checkAutoDelClick();
  void checkAutoDelHisClick();
  void checkWebAccessClick();
  void checkMsgServerClick();
  void checkMsgTcpServerClick();
  void checkRecLogEnableClick();
  void checkWarningDisconnClick();
  void checkWarnByMailClick();
  void comboDBConnModeChange();

  // Folder and number lists.
  void btnAddDftDirClick();
  void BrowseRoot(QLineEdit* edit);
  void btnAddNoRecCalleeClick();
  void btnDelNoRecCalleeClick();

  // Buttons.
  void btnSyncOnboardParamsClick();
  void PollSync();
  void btnOpenFireWallClick();
  void btnBrowseBackupDirClick();
  void btnClearBackupFlagClick();
  void btnSendWarnMailTestClick();
  void MailTestDone(const core::SmtpOutcome& outcome);
  void btnTestDBConnClick();
  void DatabaseTestDone(core::DbProbeResult result);

  // OK.
  bool SaveSettings();
  void SaveDeviceList();
  std::filesystem::path TavoIniPath() const;
  core::Settings FromControls() const;
  bool ReadPorts(core::Settings& values);
  void Alert(const QString& caption, const QString& text,
             MessageKind kind = MessageKind::kByCaption);
  QString Text(core::TextId id) const;

  std::unique_ptr<Ui::SysSettingsForm> ui_;
  core::Recorder& recorder_;
  core::CoreState& state_;
  MsgForm* msg_;
  ConfForm* conf_;
  DeviceListTab* devices_;
  FolderListEditor* record_dirs_;
  FolderListEditor* find_dirs_;
  std::filesystem::path program_;
  std::future<core::LinePushOutcome> sync_;  // the push of the line names under way
  QTimer* sync_poll_ = nullptr;
  std::thread mail_worker_;
  std::thread db_worker_;
  bool numbers_edited_ = false;
  bool mail_body_edited_ = false;
  bool sized_ = false;
  bool showing_ = false;  // FormShow fills the controls: their change events edit nothing
};

}  // namespace kelvane::desktop
