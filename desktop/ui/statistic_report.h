#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <memory>

#include "core/records/statistics_report.h"
#include "core/records/statistics_report_text.h"

class QChart;
class QPagedPaintDevice;
class QPainter;

namespace kelvane::desktop {

// The chart kinds of the graph-type combo.
enum class ReportGraph { kBar, kHorizontalBar, kLine, kFastLine, kPie };

// A filled statistics report: a first page with the stamp, title, query
// options and the chart, then the details and the totals on as many pages as
// they take. Drawn in inches on any paged device (print preview, printer,
// PDF); its CSV and text files come from the same texts.
class StatisticReport {
 public:
  // `words` are the chosen language's texts, which the files' labels use.
  StatisticReport(core::records::ReportMode mode, ReportGraph graph,
                  core::records::ReportParams params, core::records::ReportAnalysis analysis,
                  core::records::ReportTexts texts,
                  std::shared_ptr<const core::MessageTexts> words);
  ~StatisticReport();

  const core::records::ReportTexts& Texts() const { return texts_; }
  std::vector<std::string> CsvLines() const;

  // Draws every page on `device`, starting a new page between them.
  void Paint(QPagedPaintDevice& device) const;
  bool SavePdf(const QString& file) const;
  // UTF-8, CR LF.
  bool SaveCsv(const QString& file) const;
  bool SaveText(const QString& file) const;

  // The font every text of the report uses: a Song face, else a CJK face.
  static QFont ReportFont(int point_size);
  // The chart as the first page holds it; owned by the caller.
  std::unique_ptr<QChart> MakeChart() const;
  // The size in pixels at which the first page draws the chart.
  static QSize ChartSize();

 private:
  core::records::ReportMode mode_;
  ReportGraph graph_;
  core::records::ReportParams params_;
  core::records::ReportAnalysis analysis_;
  core::records::ReportTexts texts_;
  std::shared_ptr<const core::MessageTexts> words_;
};

}  // namespace kelvane::desktop
