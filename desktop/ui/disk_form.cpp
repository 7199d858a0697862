/*
 * Lists the mounted drives and draws the used and free space of the selected one as a pie. When
 * the program shows the dialog, the list is rebuilt, its first row selected, the rows holding
 * recording folders marked and the window widened to suit. The chart hangs on the selection
 * signal, so selecting that first row draws it as well. Headers, cells and chart take their words
 * from two text arrays that a language can replace.
 */
#include "disk_form.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLegend>
#include <QLegendMarker>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/config/language_file.h"
#include "core/state/core_state.h"
#include "disk_space_texts.h"
#include "fit_to_texts.h"
#include "platform/disks.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

constexpr int kDriveRole = Qt::UserRole;

// Positions in texts_. kTextKeys and the constructor's initial texts follow the same order, so an
// entry added here needs its place in both.
enum TextIndex {
  kFixed,
  kCdRom,
  kRemovable,
  kRemote,
  kRamDisk,
  kDeployed,
  kDefault,
  kFreeSpace,
  kUsedSpace
};

constexpr std::array<const char*, 9> kTextKeys = {
    "Disk.DriveFixed",  "Disk.DriveCDROM",   "Disk.DriveRemovable",
    "Disk.DriveRemote", "Disk.DriveRAMDisk", "Disk.Deployed",
    "Disk.Default",     "Disk.FreeSpace",    "Disk.OccupySpace"};
// One key fewer than the list has columns, as SetHeaders builds the percentage header from the
// free space caption.
constexpr std::array<const char*, 5> kColumnKeys = {
    "ColDisk.Disk", "ColDisk.Type", "ColDisk.Capacity", "ColDisk.FreeSpace", "ColDisk.RecPath"};

int TypeText(platform::DriveType type) {
  switch (type) {
    case platform::DriveType::Fixed:
      return kFixed;
    case platform::DriveType::CdRom:
      return kCdRom;
    case platform::DriveType::Removable:
      return kRemovable;
    case platform::DriveType::Remote:
      return kRemote;
  }
  // A value outside the cases counts as a fixed disk, so the result is a valid index into texts_
  // for any input.
  return kFixed;
}

// Rounds to two decimals by way of hundredths: 1000 MB is 0.9765625 GB, scaled 97.65625, rounded
// 98, giving 0.98.
double GbOfMb(std::uint64_t mb) {
  return std::round(static_cast<double>(mb) / 1024.0 * 100.0) / 100.0;
}

}  // namespace

TDiskForm::TDiskForm(core::CoreState& state, QWidget* parent)
    : QDialog(parent),
      state_(state),
      texts_{QStringLiteral("硬盘驱动器"),   QStringLiteral("CD-ROM"),
             QStringLiteral("可移动驱动器"), QStringLiteral("网络驱动器"),
             QStringLiteral("虚拟驱动器"),   QStringLiteral("已设置"),
             QStringLiteral("默认"),         QStringLiteral("可用空间"),
             QStringLiteral("已用空间")},
      column_captions_{QStringLiteral("驱动器"), QStringLiteral("类型"), QStringLiteral("容量"),
                       QStringLiteral("可用空间"), QStringLiteral("录音路径")} {
  setObjectName(QStringLiteral("TDiskForm"));
  setWindowTitle(QStringLiteral("磁盘空间"));
  lvDisk_ = new QTreeWidget(this);
  lvDisk_->setObjectName(QStringLiteral("lvDisk"));
  lvDisk_->setColumnCount(kColumnCount);
  // The first call attaches a helper that refits the columns after later row or header changes, so
  // it can come before SetHeaders.
  FitColumnsToContents(*lvDisk_);
  lvDisk_->setRootIsDecorated(false);
  lvDisk_->setSelectionMode(QAbstractItemView::SingleSelection);
  SetHeaders();
  series_ = new QPieSeries;
  auto* chart = new QChart;
  // The chart owns the series from here on and the view owns the chart, so series_ lives as long
  // as Chart1_.
  chart->addSeries(series_);
  chart->legend()->setAlignment(Qt::AlignBottom);
  Chart1_ = new QChartView(chart, this);
  Chart1_->setObjectName(QStringLiteral("Chart1"));
  Chart1_->setRenderHint(QPainter::Antialiasing);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lvDisk_, 1);
  layout->addWidget(Chart1_, 1);
  resize(860, 360);
  connect(lvDisk_, &QTreeWidget::itemSelectionChanged, this, &TDiskForm::lvDiskChange);
}

TDiskForm::~TDiskForm() = default;

void TDiskForm::SetHeaders() {
  lvDisk_->setHeaderLabels({column_captions_[0], column_captions_[1], column_captions_[2],
                            column_captions_[3], QStringLiteral("% ") + column_captions_[3],
                            column_captions_[4]});
}

void TDiskForm::showEvent(QShowEvent* event) {
  // A spontaneous show comes from the window system, such as a restore from minimised, and keeps
  // the list and its selection.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TDiskForm::FormShow() {
  // FillDrives appends rows, so without this a second showing would list the drives twice.
  lvDisk_->clear();
  FillDrives();
  if (lvDisk_->topLevelItemCount() > 0) lvDisk_->setCurrentItem(lvDisk_->topLevelItem(0));
  // The marks go into existing rows, so this follows the fill; the fit comes last to measure the
  // marked column too.
  ShowRecordDirs();
  FitToDrives();
}

void TDiskForm::FitToDrives() {
  // Every column of the list in view beside a chart as wide as the list,
  // within the screen.
  FitColumnsToContents(*lvDisk_);
  // The scroll bar is counted even when hidden, so a list long enough to scroll still has room for
  // its columns.
  int columns = 2 * lvDisk_->frameWidth() + lvDisk_->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < lvDisk_->columnCount(); ++c)
    columns += lvDisk_->columnWidth(c);
  const QMargins margins = layout()->contentsMargins();
  // List and chart have equal stretch, hence twice the list's width. Columns of 500, spacing 6 and
  // margins of 9 on each side ask for 1024; a screen 1000 wide limits that to 1000.
  const int wanted = 2 * columns + layout()->spacing() + margins.left() + margins.right();
  const int room = screen()->availableGeometry().width();
  // The current width is the lower bound, so a window the user has made wider does not shrink.
  resize(std::max(width(), std::min(wanted, room)), height());
}

void TDiskForm::FillDrives() {
  for (const platform::Drive& drive : platform::mounted_drives()) {
    const QString name = ToQString(drive.mount_point.string());
    auto* item = new QTreeWidgetItem(lvDisk_);
    // A file system is named by where it is mounted.
    item->setText(kDrive, name);
    item->setData(kDrive, kDriveRole, name);
    item->setIcon(kDrive, QApplication::style()->standardIcon(
                              drive.type == platform::DriveType::CdRom ? QStyle::SP_DriveCDIcon
                                                                       : QStyle::SP_DriveHDIcon));
    item->setText(kType, texts_[static_cast<std::size_t>(TypeText(drive.type))]);
    const DiskSpaceTexts space = DiskTexts(platform::disk_space(drive.mount_point));
    item->setText(kCapacity, ToQString(space.capacity));
    item->setText(kFree, ToQString(space.free));
    item->setText(kPercent, ToQString(space.percent));
  }
}

void TDiskForm::ShowRecordDirs() {
  std::vector<std::string> dirs;
  {
    // Copying under the lock keeps it short: the device comparisons below run after it is
    // released.
    std::lock_guard lock(state_.RecordDirsLock);
    dirs = state_.RecordDirs;
  }
  // Several folders on one drive write the same cell again, and a folder on an unlisted drive
  // marks nothing.
  const auto mark = [this](const std::filesystem::path& folder, const QString& text) {
    for (int i = 0; i < lvDisk_->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = lvDisk_->topLevelItem(i);
      const std::filesystem::path drive = ToUtf8(item->data(kDrive, kDriveRole).toString());
      // A folder lies on the file system mounted at the longest mount point
      // that holds it; same_drive compares the devices themselves.
      if (platform::same_drive(drive, folder)) item->setText(kRecPath, text);
    }
  };
  if (dirs.empty()) {
    mark(state_.AppDir, texts_[kDefault]);
  } else {
    for (const std::string& dir : dirs)
      mark(dir, texts_[kDeployed]);
  }
}

void TDiskForm::lvDiskChange() {
  const QList<QTreeWidgetItem*> items = lvDisk_->selectedItems();
  if (items.isEmpty()) return;
  ShowDriveChart(ToUtf8(items.constFirst()->data(kDrive, kDriveRole).toString()));
}

void TDiskForm::ShowDriveChart(const std::filesystem::path& drive) {
  // The old slices go before the query, so a drive that gives no figures leaves an empty pie
  // without a title.
  series_->clear();
  const auto space = platform::disk_space(drive);
  if (!space) {
    Chart1_->chart()->setTitle(QString());
    return;
  }
  const std::uint64_t total = WholeMB(space->total_bytes);
  const std::uint64_t free = WholeMB(space->free_bytes);
  // The figures are unsigned: free space above the total would wrap round to a huge number, so
  // used space is then 0.
  const std::uint64_t used = total >= free ? total - free : 0;
  Chart1_->chart()->setTitle(ToQString(drive.string()));
  // Each slice shows its size; its legend entry says what it is as well.
  const auto add = [this](const QString& name, std::uint64_t mb, const QColor& color) {
    const QString size = ToQString(DiskSizeText(mb));
    QPieSlice* slice = series_->append(size, GbOfMb(mb));
    slice->setColor(color);
    slice->setLabelVisible(true);
    for (QLegendMarker* marker : Chart1_->chart()->legend()->markers(series_))
      if (static_cast<QPieLegendMarker*>(marker)->slice() == slice)
        marker->setLabel(name + QStringLiteral(": ") + size);
  };
  add(texts_[kUsedSpace], used, Qt::blue);
  add(texts_[kFreeSpace], free, QColor(255, 0, 255));
}

void TDiskForm::TranslateCaptions(const core::TLanguageFile& language) {
  for (std::size_t i = 0; i < kTextKeys.size(); ++i)
    texts_[i] = ToQString(language.GetText(kTextKeys[i]));
  for (std::size_t i = 0; i < kColumnKeys.size(); ++i)
    column_captions_[i] = ToQString(language.GetText(kColumnKeys[i]));
  // Only the headers change at once; type cells, marks and chart take the new texts when they are
  // next filled.
  SetHeaders();
}

}  // namespace kelvane::desktop
