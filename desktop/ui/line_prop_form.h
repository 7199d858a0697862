#pragma once

#include <QDialog>
#include <memory>

#include "core/model/channel_table.h"

class QComboBox;

namespace Ui {
class LinePropForm;
}

namespace kelvane::core {
class CoreState;
class Recorder;
}  // namespace kelvane::core

namespace kelvane::desktop {

class MsgForm;
class TimeSectionControls;

// One channel's line properties: name, agent, comment, message-server code,
// record switches, start mode and keys, length limits and record-time
// sections. OK writes the channel's section of linepro.ini, and only when
// that succeeded hands the same values to the recorder, which gives a
// changed code to the message server and updates the channel's row (and
// its display name). Created once; each showing edits the
// channel set by SetChannelIndex. The agent and comment lists are kept in
// system.ini and saved when the dialog goes, if OK was used.
class LinePropForm : public QDialog {
  Q_OBJECT

 public:
  // At most this many entries in each history list.
  static constexpr int kHistoryMax = 30;

  explicit LinePropForm(core::Recorder& recorder, QWidget* parent = nullptr);
  ~LinePropForm() override;

  // Shows the dialog modally for channel index `channel`; true when OK
  // stored the line's properties. Nothing is shown for a channel that does
  // not exist.
  bool Edit(int channel);

  void SetChannelIndex(int index) { channel_index_ = index; }
  int ChannelIndex() const { return channel_index_; }
  // The last showing ended with OK.
  bool Confirmed() const { return confirmed_; }
  bool HistoriesChanged() const { return histories_changed_; }

  void btnSureClick();
  void btnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void LoadFromChannelTable();
  void LoadAgentLists();
  void comboRecStartModeChange();
  // The line's properties as the controls say, on top of the row's `line`.
  core::ALineProInfo FromControls(core::ALineProInfo line) const;
  void AddHistory(QComboBox* combo);
  void LoadHistories();
  void SaveHistories();
  void ShowError(const QString& text);

  std::unique_ptr<Ui::LinePropForm> ui_;
  core::Recorder& recorder_;
  core::CoreState& state_;
  MsgForm* msg_;
  std::unique_ptr<TimeSectionControls> sections_;
  core::ALineProInfo shown_;  // the row as this showing found it
  int channel_index_ = 0;
  bool confirmed_ = false;
  bool histories_changed_ = false;
};

// The live view's way in: form.Edit(channel).
bool EditLineProperties(LinePropForm& form, int channel);

}  // namespace kelvane::desktop
