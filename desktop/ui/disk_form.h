#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <filesystem>

class QTreeWidget;

class QChartView;
class QPieSeries;

namespace kelvane::core {
class CoreState;
class TLanguageFile;
}  // namespace kelvane::core

namespace kelvane::desktop {

// The disk-space view (TDiskForm): the mounted file systems (kernel and
// memory file systems left out) with capacity, free space and free
// percentage, the ones that hold recording folders marked, and a pie chart
// of the selected one's used and free space.
class TDiskForm : public QDialog {
  Q_OBJECT

 public:
  // Columns of lvDisk.
  enum Column { kDrive, kType, kCapacity, kFree, kPercent, kRecPath, kColumnCount };

  explicit TDiskForm(core::CoreState& state, QWidget* parent = nullptr);
  ~TDiskForm() override;

  void FormShow();
  void FillDrives();
  void ShowRecordDirs();
  void ShowDriveChart(const std::filesystem::path& drive);
  void TranslateCaptions(const core::TLanguageFile& language);

  QPieSeries& Series() { return *series_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // As wide as the list's columns and a chart beside them ask, within the screen.
  void FitToDrives();
  void lvDiskChange();
  void SetHeaders();

  core::CoreState& state_;
  QTreeWidget* lvDisk_;
  QChartView* Chart1_;
  QPieSeries* series_;
  // Type texts (fixed, CD-ROM, removable, network, RAM disk), then "set",
  // "default", free space and used space.
  std::array<QString, 9> texts_;
  std::array<QString, 5> column_captions_;  // the percentage column follows the free one
};

}  // namespace kelvane::desktop
