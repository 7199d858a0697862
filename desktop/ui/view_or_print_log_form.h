#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>

class QPrinter;
class QPushButton;
class QTreeWidget;

namespace kelvane::core {
class CoreState;
}

namespace kelvane::desktop {

class ConfForm;

// The log viewer (TViewOrPrintLogForm): lists the daily logs (".txt" files
// of the Logs folder and its subfolders, without following links) and opens,
// prints or deletes the selected ones. Deleting asks once and needs the
// local rights that allow changes; only files inside the Logs folder go.
class TViewOrPrintLogForm : public QDialog {
  Q_OBJECT

 public:
  explicit TViewOrPrintLogForm(core::CoreState& state, QWidget* parent = nullptr);
  ~TViewOrPrintLogForm() override;

  void FormShow();
  void btnViewClick();
  void btnPrintClick();
  void btnDeleteClick();

  // The log's text on `printer`; false when the file cannot be read.
  static bool PrintLogFile(const std::filesystem::path& file, QPrinter& printer);
  std::filesystem::path LogsFolder() const;
  ConfForm& Conf() { return *conf_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void lvLogFileChange();
  std::filesystem::path SelectedPath() const;

  core::CoreState& state_;
  ConfForm* conf_;
  QTreeWidget* lvLogFile_;
  QPushButton* btnPrint_;
  QPushButton* btnDelete_;
  QPushButton* btnView_;
};

}  // namespace kelvane::desktop
