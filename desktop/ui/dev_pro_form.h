#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <system_error>

namespace Ui {
class DevProForm;
}

namespace kelvane::core {
class CoreState;
class Recorder;
}  // namespace kelvane::core

namespace kelvane::desktop {

class MsgForm;
class TimeSectionControls;

// One recording box's number, address, serial and comment, and its working
// time: a 24-hour flag and three time sections. OK has the recorder store
// the working time (the box's section of devpro.ini, then the box's row)
// and an edited comment (the box's comment in "tavo.ini", then the row).
// Created once; each showing shows the box set by SetBoardIndex.
class DevProForm : public QDialog {
  Q_OBJECT

 public:
  explicit DevProForm(core::Recorder& recorder, QWidget* parent = nullptr);
  ~DevProForm() override;

  // Shows the dialog modally for box index `board`; true when OK stored its
  // working time.
  bool Edit(int board);

  void SetBoardIndex(int index) { board_index_ = index; }
  int BoardIndex() const { return board_index_; }
  // The last showing's OK stored the working time.
  bool Stored() const { return stored_; }

  void btnSureClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  // False when a file could not be written (the error is shown).
  bool SaveBoardPro();
  void SaveFailed(const std::filesystem::path& file, std::error_code ec);

  std::unique_ptr<Ui::DevProForm> ui_;
  core::Recorder& recorder_;
  core::CoreState& state_;
  MsgForm* msg_;
  std::unique_ptr<TimeSectionControls> sections_;
  int board_index_ = 0;
  bool stored_ = false;
};

// The live view's way in: form.Edit(board).
bool EditDeviceProperties(DevProForm& form, int board);

}  // namespace kelvane::desktop
