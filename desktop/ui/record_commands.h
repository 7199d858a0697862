#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <initializer_list>
#include <stop_token>
#include <vector>

#include "core/config/text_format.h"
#include "core/db/call_log_export.h"
#include "core/records/record_action_env.h"
#include "core/records/record_copy.h"
#include "message_kind.h"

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

// What the commands on call records and recordings share, the search page's
// record actions and the File menu's data-file commands: the recorder, the
// main window's message and question dialogs, the worker with its progress
// window, the language's texts and the commands' log lines. User-interface
// thread; only the overwrite question is asked from the worker.
class RecordCommands : public QObject {
  Q_OBJECT

 public:
  // Whether a command's worker runs (its progress window shows).
  bool Busy() const;

 protected:
  // `recorder` outlives this object.
  RecordCommands(core::Recorder& recorder, QObject* parent);
  ~RecordCommands() override;

  // Without them a message is not shown and a question counts as no.
  void UseMessageDialogs(MsgForm* msg, ConfForm* conf, MultiConfForm* multi_conf);

  core::records::RecordActionEnv Env() const;
  // The call list's shown columns for a text export, headed in the chosen
  // language, with each cell as the list shows it.
  core::CallTextColumns ShownTextColumns() const;
  QString Text(core::TextId id) const;
  QString Format(core::TextId id, std::initializer_list<core::FormatArg> args) const;
  void ShowMessage(core::TextId caption, const QString& text,
                   MessageKind kind = MessageKind::kByCaption);
  bool Confirm(const QString& question);
  // "The file exists, overwrite it?" for a copy on the worker that `stop`
  // belongs to, answered on this thread; a worker stopped while it waits
  // takes no to all.
  core::records::OverwriteQuestion OverwriteQuestion(const std::stop_token& stop);
  void Log(const std::vector<core::records::ActionLogLine>& lines);

  core::Recorder& recorder_;
  core::CoreState& state_;
  ProgressRunner* runner_;

 private:
  core::records::OverwriteAnswer AskOverwrite(const QString& question);

  MsgForm* msg_ = nullptr;
  ConfForm* conf_ = nullptr;
  MultiConfForm* multi_conf_ = nullptr;
};

}  // namespace kelvane::desktop
