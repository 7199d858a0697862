/*
 * Gives record commands their common footing: texts in the chosen language, log lines, dialogs
 * that may be absent, and a runner for work on another thread. The dialogs arrive through
 * UseMessageDialogs; until then messages are dropped and questions get a negative answer. An
 * overwrite question starts on the worker, crosses to the user-interface thread through the
 * runner, and its answer comes back in a shared value.
 */
#include "record_commands.h"

#include <memory>
#include <string>

#include "common_dialogs.h"
#include "core/config/logs.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "core/views/call_cell_text.h"
#include "progress_runner.h"
#include "qt_text.h"

namespace kelvane::desktop {

namespace records = core::records;

RecordCommands::RecordCommands(core::Recorder& recorder, QObject* parent)
    : QObject(parent),
      recorder_(recorder),
      state_(recorder.State()),
      runner_(new ProgressRunner(this)) {}

RecordCommands::~RecordCommands() = default;

bool RecordCommands::Busy() const {
  return runner_->Busy();
}

void RecordCommands::UseMessageDialogs(MsgForm* msg, ConfForm* conf, MultiConfForm* multi_conf) {
  msg_ = msg;
  conf_ = conf;
  multi_conf_ = multi_conf;
}

records::RecordActionEnv RecordCommands::Env() const {
  return {state_, recorder_.CallLog(), recorder_.Clock()};
}

QString RecordCommands::Text(core::TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

QString RecordCommands::Format(core::TextId id, std::initializer_list<core::FormatArg> args) const {
  return ToQString(core::FormatText((*state_.Texts.get())[id], args));
}

core::CallTextColumns RecordCommands::ShownTextColumns() const {
  core::CallTextColumns columns;
  for (const core::AColumnInfo& c : state_.CallColumnSet.get()->ShownColumns()) {
    // ids and names run in parallel, one entry in each per shown column.
    columns.ids.push_back(c.Id);
    // The header follows the language; some columns keep a caption of their own.
    columns.names.push_back(c.Header.empty() ? c.Caption : c.Header);
  }
  // The texts are fetched once here, so the cells all use the same set.
  columns.cell_text = [texts = state_.Texts.get()](int id, const core::ACallLogInfo& record) {
    return core::CallCellText(id, record, *texts);
  };
  return columns;
}

void RecordCommands::ShowMessage(core::TextId caption, const QString& text, MessageKind kind) {
  if (msg_) msg_->ShowModal(Text(caption), text, kind);
}

bool RecordCommands::Confirm(const QString& question) {
  if (!conf_) return false;
  conf_->SetQuestion(question);
  conf_->exec();
  // Only an answer of 1 is a yes; the result of exec is not used.
  return conf_->Answer() == 1;
}

records::OverwriteQuestion RecordCommands::OverwriteQuestion(const std::stop_token& stop) {
  // The returned function is called later, so it holds its own copy of the stop token.
  return [this, stop](const std::filesystem::path&, const std::string& question) {
    // Written on this thread before the worker reads it (the wait orders them).
    auto answer = std::make_shared<records::OverwriteAnswer>(records::OverwriteAnswer::kNoToAll);
    // The task shares ownership of the answer, because after a cancel it can still run when this
    // function has returned.
    const bool asked = runner_->OnUiThread(
        [this, answer, question] { *answer = AskOverwrite(ToQString(question)); }, stop);
    // The shared answer is read only once the task has finished, as a late task could still be
    // writing it.
    return asked ? *answer : records::OverwriteAnswer::kNoToAll;
  };
}

records::OverwriteAnswer RecordCommands::AskOverwrite(const QString& question) {
  if (!multi_conf_) return records::OverwriteAnswer::kNo;
  multi_conf_->SetQuestion(question);
  switch (multi_conf_->exec()) {
    case MultiConfForm::kYes:
      return records::OverwriteAnswer::kYes;
    case MultiConfForm::kYesToAll:
      return records::OverwriteAnswer::kYesToAll;
    case MultiConfForm::kNoToAll:
      return records::OverwriteAnswer::kNoToAll;
    // A result not listed above counts as a plain no, not as no to all.
    default:
      return records::OverwriteAnswer::kNo;
  }
}

void RecordCommands::Log(const std::vector<records::ActionLogLine>& lines) {
  for (const records::ActionLogLine& line : lines)
    state_.logs.LogMessage(line.text, line.level);
}

}  // namespace kelvane::desktop
