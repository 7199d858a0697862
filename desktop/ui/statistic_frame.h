#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "core/records/statistics_report.h"
#include "core/records/statistics_report_text.h"
#include "main_page.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace kelvane::core {
class Recorder;
class CoreState;
enum class TextId : std::size_t;
}  // namespace kelvane::core

namespace kelvane::desktop {

class BackgroundCount;
class PeriodPicker;
class StatisticReport;

// The statistics report page (TMyStatisticFrame): analyses the records of a
// period for the checked channels or agents, per object over time buckets
// (dynamic) or summed (statistic); the data tab shows the figures, and the
// report tab previews, prints and saves the report with its chart. The
// analysis runs on a worker; figures that are not complete are never shown.
class TMyStatisticFrame : public MainPage {
  Q_OBJECT

 public:
  TMyStatisticFrame(core::Recorder& recorder, QWidget* parent = nullptr);
  ~TMyStatisticFrame() override;

  void InitFrame() override;
  void TranslateCaptions(const core::TLanguageFile& language) override;
  void ReleaseFrame() override;

  // The dialogs the page asks through; the main window's by default.
  std::function<void(const QString& caption, const QString& text)> ShowMessage;
  std::function<bool(const QString& question)> Confirm;
  std::function<QString(const QString& proposed)> ChooseSaveFile;
  std::function<bool(QPrinter& printer)> ChoosePrinter;

  // Analyse in the ready state, reset in the analysed state.
  void StatisticClick();
  bool Analysing() const;
  bool Analysed() const { return analysed_; }
  // Fills the report and shows it in the viewer.
  void Preview();
  // Saves the previewed report by the file's extension: exactly ".txt" text,
  // exactly ".csv" CSV (asking before it overwrites), else PDF.
  bool SaveReport(const QString& file);
  const StatisticReport* Report() const { return report_.get(); }
  const std::optional<core::records::ReportAnalysis>& Analysis() const { return analysis_; }

 private:
  void CreateComponents();
  // The combos' items, the labels and the analyse button in the chosen language.
  void ApplyTexts();
  void CreateViewerButtons(QWidget* tab);
  void FillObjectList();
  void RebuildDataColumns();
  void ModeChanged();
  void AnalysisDone();
  void FillDataTab();
  void LockParameters(bool locked);
  void EnableViewerButtons(bool enable);
  void ClearReport();
  core::records::ReportParams Params() const;
  core::records::ReportMode Mode() const;
  void Alert(const QString& text);
  QString Text(core::TextId id) const;

  core::Recorder& recorder_;
  core::CoreState& state_;

  QWidget* panelParam_ = nullptr;
  QToolButton* btnSearchParams_ = nullptr;
  QComboBox* comboObjectBy_ = nullptr;
  QLabel* labelAgentLine_ = nullptr;
  QListWidget* listAgentLine_ = nullptr;
  PeriodPicker* period_ = nullptr;
  QComboBox* comboDynamic_ = nullptr;
  QComboBox* comboGraphType_ = nullptr;
  QComboBox* comboViewParams_ = nullptr;
  QComboBox* comboByTime_ = nullptr;
  QPushButton* btnStatistic_ = nullptr;
  QTabWidget* pageStatistic_ = nullptr;
  QWidget* TabReport_ = nullptr;
  QWidget* TabStatisticData_ = nullptr;
  QTreeWidget* lvInfo_ = nullptr;
  QPrintPreviewWidget* viewer_ = nullptr;
  QStatusBar* statusStatistic_ = nullptr;
  std::vector<QToolButton*> viewer_buttons_;
  QToolButton* btnPreview_ = nullptr;
  double zoom_percent_ = 50;

  BackgroundCount* count_ = nullptr;
  bool analysed_ = false;
  std::optional<core::records::ReportParams> params_;  // of the last analysis
  std::optional<core::records::ReportAnalysis> analysis_;
  std::unique_ptr<StatisticReport> report_;
};

}  // namespace kelvane::desktop
