#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/channel_statistics.h"
#include "main_page.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QToolButton;
class QTreeWidget;

namespace kelvane::core {
class Recorder;
class CoreState;
enum class TextId : std::size_t;
}  // namespace kelvane::core

namespace kelvane::desktop {

class BackgroundCount;
class PeriodPicker;

// The simple statistics page (TSimpleStatFrame): calls, inbound, outbound,
// missed, total and average recorded length per checked channel or agent
// over a period, optionally with the same figures for the current month;
// the table can be saved as CSV. The count runs on a worker; until it has
// read every record the figures are not shown as the period's.
class TSimpleStatFrame : public MainPage {
  Q_OBJECT

 public:
  TSimpleStatFrame(core::Recorder& recorder, QWidget* parent = nullptr);
  ~TSimpleStatFrame() override;

  void InitFrame() override;
  void ShowFrame() override;
  void TranslateCaptions(const core::TLanguageFile& language) override;
  void ReleaseFrame() override;

  // The dialogs the page asks through; the main window's by default.
  std::function<bool(const QString& question)> Confirm;
  std::function<QString(const QString& proposed)> ChooseSaveFile;

  // Starts the count of the checked objects (the statistics button).
  void RunStatistics();
  bool Counting() const;
  // Writes the table as CSV; false when it has no rows or the user declines.
  bool SaveCsv(const QString& file);
  // The CSV lines of the table (captions, then the rows).
  QStringList CsvLines() const;

 private:
  struct Figures;
  void CreateComponents();
  void ObjectChanged();
  void LoadAgentNames(long long depart_id);
  void FillDepartments();
  void RebuildColumns() override;
  void ToggleView(QAction* item);
  void CountDone();
  void ShowRows();
  void AddFigureRows();
  QString Text(core::TextId id) const;

  core::Recorder& recorder_;
  core::CoreState& state_;
  QString caption_channel_, caption_agent_, caption_no_, caption_this_month_;

  QWidget* panelParam_ = nullptr;
  QToolButton* btnClosePanelParam_ = nullptr;
  QToolButton* btnSearchParams_ = nullptr;
  QLabel* labelAgentLine_ = nullptr;
  QListWidget* listAgentLine_ = nullptr;
  PeriodPicker* period_ = nullptr;
  QCheckBox* checkByCallerID_ = nullptr;
  QLineEdit* editCallerID_ = nullptr;
  QCheckBox* checkByDialed_ = nullptr;
  QLineEdit* editDialed_ = nullptr;
  QCheckBox* checkByAgent_ = nullptr;
  QLineEdit* editAgent_ = nullptr;
  QCheckBox* checkByNote_ = nullptr;
  QLineEdit* editNote_ = nullptr;
  QCheckBox* checkByIn_ = nullptr;
  QCheckBox* checkByOut_ = nullptr;
  QCheckBox* checkByNoanswer_ = nullptr;
  QCheckBox* checkLongerThan_ = nullptr;
  QSpinBox* spinLongerThan_ = nullptr;
  QCheckBox* checkShorterThan_ = nullptr;
  QSpinBox* spinShorterThan_ = nullptr;
  QComboBox* comboObjectBy_ = nullptr;
  QComboBox* comboDepartName_ = nullptr;
  QComboBox* comboDepartID_ = nullptr;
  QToolButton* btnViewParams_ = nullptr;
  QMenu* PopupMenuViewParams_ = nullptr;
  std::vector<QAction*> view_items_;  // NodeCallsSum .. NodeRecLenAverage, NodeThisMonthSum
  QPushButton* btnSimpleStat_ = nullptr;
  QPushButton* btnSave_ = nullptr;
  QTreeWidget* lvStat_ = nullptr;
  QStatusBar* statusBarStatistic_ = nullptr;

  BackgroundCount* count_ = nullptr;
  std::shared_ptr<Figures> figures_;  // of the running or last count
  bool filling_departments_ = false;
  bool first_show_ = true;
};

}  // namespace kelvane::desktop
