#pragma once

#include <QPointer>
#include <QString>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "main_page.h"

namespace Ui {
class AgentFrame;
}

class QComboBox;
class QListWidgetItem;

namespace kelvane::core {
class CoreState;
class Recorder;
struct AAutoSeatingParams;
}  // namespace kelvane::core

namespace kelvane::desktop {

class AgentListModel;
class ConfForm;
class DepartmentListModel;
class MsgForm;
class SeatListModel;
class TFormNewEditAgent;

// The agents page (TMyAgentFrame): searches, adds, edits and deletes the
// agents of Agents.dat through the agent dialog, and keeps its departments.
// The agent list is filled by searches only and changed in place by edits
// and deletions; the department list is reloaded after each insertion and
// is where the page looks department names and IDs up. Its seating tabs
// edit the seating templates and their seat rows, apply a template at once
// and set the rules by which the recorder applies one automatically.
// User-interface thread only.
class TMyAgentFrame : public MainPage {
  Q_OBJECT
  // Texts without a component of their own, from the page's language section.
  Q_PROPERTY(QString seatingDelQuestion MEMBER seating_del_question_)
  Q_PROPERTY(QString seatingDefaultName MEMBER default_template_name_)
  Q_PROPERTY(QString colSeatingChan MEMBER col_seating_chan_ NOTIFY SeatingCaptionsChanged)
  Q_PROPERTY(QString colSeatingLineID MEMBER col_seating_line_ NOTIFY SeatingCaptionsChanged)
  Q_PROPERTY(QString colSeatingAgentID MEMBER col_seating_agent_id_ NOTIFY SeatingCaptionsChanged)
  Q_PROPERTY(
      QString colSeatingAgentName MEMBER col_seating_agent_name_ NOTIFY SeatingCaptionsChanged)
  Q_PROPERTY(QString colSeatingNote MEMBER col_seating_note_ NOTIFY SeatingCaptionsChanged)

 public:
  // `agent_form` is the agent dialog; the page does without it once it is gone.
  TMyAgentFrame(core::Recorder& recorder, TFormNewEditAgent& agent_form, QWidget* parent = nullptr);
  ~TMyAgentFrame() override;

  void InitFrame() override;
  void ShowFrame() override;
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

  // Seating templates.
  void LoadTemplates();
  void btnAddSeatingTempClick();
  void btnDelSeatingTempClick();
  void listSeatingTempClick();
  void listSeatingTempShowingEditor(QListWidgetItem* item);
  void listSeatingTempItemChanged(QListWidgetItem* item);
  void btnApplySeatingTempClick();
  // Seat rows of the current template.
  void LoadSeatRows(long long id);
  void lvSeatingClick();
  void btnAddChanInfoClick();
  void btnDelChanInfoClick();
  void btnModifyChanInfoClick();
  // Agent choices of the row editor.
  void LoadAgentChoices();
  void comboSeatingAgentIDChange(int index);
  void comboSeatingAgentNameChange(int index);
  void tabSeatingShow();
  // Rules of the automatic seating.
  void tabParamsShow();
  void checkAutoApplySeatingTempClick();
  void radioApplyTempByHoursClick();
  void radioApplyTempByWeekClick();
  void checkTimeSectionClick(int section);
  core::AAutoSeatingParams ReadSeatingRules() const;
  void btnSaveAutoSeatingRulesClick();

  SeatListModel& Seats() { return *seats_; }
  std::span<const long long> TemplateIDs() const { return template_ids_; }

  AgentListModel& Agents() { return *agents_; }
  DepartmentListModel& Departments() { return *departments_; }
  MsgForm& Msg() { return *msg_; }
  ConfForm& Conf() { return *conf_; }

 Q_SIGNALS:
  void SeatingCaptionsChanged();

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
  // A refused entry: the alert caption with the warning icon.
  void Warn(const QString& text);
  bool Ask(const QString& question);
  void AgentsWereChanged();
  void ConnectSeating();
  void UpdateSeatingHeaders();
  long long CurrentTemplateID() const;
  int SelectedSeatRow() const;
  std::vector<QComboBox*> TemplateCombos() const;

  std::unique_ptr<Ui::AgentFrame> ui_;
  core::Recorder& recorder_;
  core::CoreState& state_;
  QPointer<TFormNewEditAgent> agent_form_;
  std::filesystem::path file_;
  AgentListModel* agents_;
  DepartmentListModel* departments_;
  SeatListModel* seats_;
  MsgForm* msg_;
  ConfForm* conf_;

  bool agents_changed_ = false;
  bool departments_changed_ = false;
  QString agent_deleted_text_;
  QString department_empty_text_;

  // The IDs of the templates, parallel to the items of listSeatingTemp.
  std::vector<long long> template_ids_;
  int current_template_ = -1;  // position in the list; -1 none
  QString name_before_edit_;   // of the template being renamed in place
  bool loading_agents_ = false;
  QString default_template_name_;
  QString seating_del_question_;
  QString col_seating_chan_;
  QString col_seating_line_;
  QString col_seating_agent_id_;
  QString col_seating_agent_name_;
  QString col_seating_note_;
};

}  // namespace kelvane::desktop
