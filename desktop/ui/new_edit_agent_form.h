#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>

namespace Ui {
class NewEditAgentForm;
}

namespace kelvane::core {
class CoreState;
class TLanguageFile;
}  // namespace kelvane::core

namespace kelvane::desktop {

class MsgForm;

// The agent dialog (TFormNewEditAgent): a new agent, or the agent with ID.
// OK stores the agent in Agents.dat and closes only when that succeeded;
// a missing name, an agent number held by another agent or a failed write
// keeps it open with a message.
class TFormNewEditAgent : public QDialog {
  Q_OBJECT

 public:
  explicit TFormNewEditAgent(core::CoreState& state, QWidget* parent = nullptr);
  ~TFormNewEditAgent() override;

  // The department ID of a name, from the agents page; unset gives -1.
  std::function<long long(const QString& name)> DepartIDOfName;

  // What the showing edits; after OK, what was stored (trimmed).
  bool IsNew = true;
  QString AgentID;
  QString AgentName;
  QString DepartmentName;
  QString IPAddress;
  QString Comment;
  long long ID = 0;

  void SetDepartments(const QStringList& names);
  void TranslateCaptions(const core::TLanguageFile& language);
  void btnSureClick();

  MsgForm& Msg() { return *msg_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void StoreFields();
  void ShowMessage(bool error, const QString& text);
  // A refused entry: the alert caption with the warning icon.
  void Warn(const QString& text);

  std::unique_ptr<Ui::NewEditAgentForm> ui_;
  core::CoreState& state_;
  std::filesystem::path file_;
  MsgForm* msg_;
  QString new_caption_;
  QString edit_caption_;
  QString input_name_text_;
};

}  // namespace kelvane::desktop
