#pragma once

namespace kelvane::core {
class Recorder;
class RecorderThread;
class UsersTable;
}  // namespace kelvane::core

namespace kelvane::desktop {

class DataFileActions;
class DevProForm;
class LinePropForm;
class MainWindow;
class TDiskForm;
class TFormNewEditAddr;
class TFormNewEditAgent;
class TFormNewEditUser;
class TSysSettingsForm;
class TViewOrPrintLogForm;

// Every page and dialog of the program on its main window, registered
// before the window is first shown: the pages' factories, the menu commands
// and the dialogs that follow the language. The dialogs belong to `window`.
class ProgramWindows {
 public:
  // `recorder`, `users` and `thread` (may be null) outlive the window.
  ProgramWindows(core::Recorder& recorder, const core::UsersTable& users, MainWindow& window,
                 core::RecorderThread* thread);

  LinePropForm& LineProperties() const { return *line_form_; }
  DevProForm& DeviceProperties() const { return *device_form_; }
  TSysSettingsForm& Settings() const { return *settings_form_; }
  TFormNewEditAgent& AgentEditor() const { return *agent_form_; }
  TFormNewEditUser& UserEditor() const { return *user_form_; }
  TFormNewEditAddr& ContactEditor() const { return *addr_form_; }
  TViewOrPrintLogForm& LogViewer() const { return *log_viewer_; }
  TDiskForm& DiskSpace() const { return *disk_form_; }
  DataFileActions& DataFiles() const { return *data_files_; }

 private:
  void AddPages(core::Recorder& recorder, const core::UsersTable& users, MainWindow& window,
                core::RecorderThread* thread);

  LinePropForm* line_form_;
  DevProForm* device_form_;
  TSysSettingsForm* settings_form_;
  TFormNewEditAgent* agent_form_;
  TFormNewEditUser* user_form_;
  TFormNewEditAddr* addr_form_;
  TViewOrPrintLogForm* log_viewer_;
  TDiskForm* disk_form_;
  DataFileActions* data_files_;
};

}  // namespace kelvane::desktop
