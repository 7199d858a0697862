#pragma once

#include <QPointer>
#include <QString>
#include <filesystem>
#include <memory>
#include <vector>

#include "main_page.h"

namespace Ui {
class AgentFrame;
}

namespace kelvane::core {
class CoreState;
}

namespace kelvane::desktop {

class AgentListModel;
class ConfForm;
class DepartmentListModel;
class MsgForm;
class TFormNewEditAgent;

// The agents page (TMyAgentFrame): searches, adds, edits and deletes the
// agents of Agents.dat through the agent dialog, and keeps its departments.
// The agent list is filled by searches only and changed in place by edits
// and deletions; the department list is reloaded after each insertion and
// is where the page looks department names and IDs up. User-interface
// thread only.
class TMyAgentFrame : public MainPage {
  Q_OBJECT

 public:
  // `agent_form` is the agent dialog; the page does without it once it is gone.
  TMyAgentFrame(core::CoreState& state, TFormNewEditAgent& agent_form, QWidget* parent = nullptr);
  ~TMyAgentFrame() override;

  void InitFrame() override;
  void TranslateCaptions(const core::TLanguageFile& language) override;

  // Search panel and agent list.
  void RunSearch();
  void btnNewClick();
  void btnEditClick();
  void DeleteSelected();

  // Departments.
  void LoadDepartments();
  void btnNewDepartClick();
  void btnEditDepartClick();
  void btnDelDepartClick();
  void FillDepartmentCombos();

  long long DepartIDOfName(const QString& name) const;
  QString DepartNameOfID(long long id) const;

  // Set by every add, edit or deletion of an agent; the seating tab reloads
  // its agent choices when it finds it set.
  bool AgentsChanged() const { return agents_changed_; }
  void ClearAgentsChanged() { agents_changed_ = false; }
  // The seating template last applied; -1 none.
  int LastAppliedTemplate() const { return last_applied_template_; }

  AgentListModel& Agents() { return *agents_; }
  DepartmentListModel& Departments() { return *departments_; }
  MsgForm& Msg() { return *msg_; }
  ConfForm& Conf() { return *conf_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectComponents();
  void UpdateSearchFields();
  void UpdateAgentButtons();
  void UpdateDepartButtons();
  void UpdateStatus();
  void ShowSearchPanel(bool shown);
  void TabChanged();
  std::vector<int> SelectedAgentRows() const;
  int SelectedDepartRow() const;
  void CopyDepartRowToFields();
  void ShowMessage(bool error, const QString& text);
  bool Ask(const QString& question);
  void AgentsWereChanged();

  std::unique_ptr<Ui::AgentFrame> ui_;
  core::CoreState& state_;
  QPointer<TFormNewEditAgent> agent_form_;
  std::filesystem::path file_;
  AgentListModel* agents_;
  DepartmentListModel* departments_;
  MsgForm* msg_;
  ConfForm* conf_;

  bool agents_changed_ = false;
  bool departments_changed_ = false;
  int last_applied_template_ = -1;
  QString agent_deleted_text_;
  QString department_empty_text_;
};

}  // namespace kelvane::desktop
