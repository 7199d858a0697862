/*
 * Lays out a finished statistics report in inches on a paged device and writes the same report as
 * PDF, CSV or text. Paint opens one QPainter, and the helper Pages turns inches into device units
 * for the labels, the chart and the wrapped line lists. MakeChart builds a fresh QChart on each
 * call from the bucket values, and Pages::Chart renders it through a temporary scene. The CSV and
 * text outputs do no painting: they go from CsvLines through Write to the disk.
 */
#include "statistic_report.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFile>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSaveFile>
#include <QValueAxis>
#include <algorithm>
#include <array>

#include "qt_text.h"

namespace kelvane::desktop {
namespace {

using core::records::ReportBuckets;
using core::records::ReportMode;

// Series colours by index.
const std::array<QColor, 24> kSeriesColors = {
    QColor(128, 0, 0),     QColor(0, 128, 0),     QColor(128, 128, 0),   QColor(0, 0, 128),
    QColor(128, 0, 128),   QColor(0, 128, 128),   QColor(128, 128, 128), QColor(192, 192, 192),
    QColor(255, 0, 0),     QColor(0, 255, 0),     QColor(255, 255, 0),   QColor(0, 0, 255),
    QColor(255, 0, 255),   QColor(0, 255, 255),   QColor(255, 255, 255), QColor(192, 220, 192),
    QColor(166, 202, 240), QColor(255, 251, 240), QColor(160, 160, 164), QColor(180, 180, 180),
    QColor(153, 180, 209), QColor(171, 171, 171), QColor(0, 0, 0),       QColor(240, 240, 240)};

// Used to centre the title: one that is 3 inches wide starts at (8.0 - 3) / 2 = 2.5 inches.
constexpr double kPageWidthInches = 8.0;
constexpr double kChartLeft = 0.5, kChartTop = 1.8, kChartWidth = 7.0, kChartHeight = 6.0;
constexpr double kMemoLeft = 0.2, kMemoTop = 0.4, kMemoWidth = 7.0, kMemoGap = 0.4;
// Scene pixels per inch of chart, whatever the device: 7.0 x 6.0 inches become a chart of 700 x
// 600 pixels, which is then scaled to the device.
constexpr int kChartPixelsPerInch = 100;
// The share of the chart's width that its plot area takes at most.
constexpr double kPlotShare = 0.85;

// QSaveFile writes to a temporary file and puts it in place of `file` only in commit(), so a
// failure leaves an earlier file as it was. The write() results need no check here, because
// commit() returns false after a failed write.
bool Write(const QString& file, const std::vector<std::string>& lines) {
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  for (const std::string& line : lines) {
    out.write(line.data(), static_cast<qint64>(line.size()));
    out.write("\r\n", 2);
  }
  return out.commit();
}

// Draws the report's texts and chart in inches.
class Pages {
 public:
  // Holds references, so the painter and the device must outlive it. The vertical resolution
  // serves both axes.
  Pages(QPainter& painter, QPagedPaintDevice& device)
      : painter_(painter), device_(device), dpi_(device.logicalDpiY()) {}

  double Px(double inches) const { return inches * dpi_; }

  // drawText places the baseline, so the ascent is added to make `top` the upper edge of the text.
  // The metrics are taken for the device, as screen metrics would give another ascent at its
  // resolution.
  void Label(const QString& text, int size, double left, double top) {
    painter_.setFont(StatisticReport::ReportFont(size));
    const QFontMetricsF m(painter_.font(), &device_);
    painter_.drawText(QPointF(Px(left), Px(top) + m.ascent()), text);
  }
  // The width comes back in inches, ready for arithmetic with the page positions.
  double Width(const QString& text, int size) const {
    return QFontMetricsF(StatisticReport::ReportFont(size), &device_).horizontalAdvance(text) /
           dpi_;
  }
  // Lines from `top`, onto new pages when the page is full; the top below them.
  double Memo(const std::vector<std::string>& lines, double top) {
    painter_.setFont(StatisticReport::ReportFont(10));
    const QFontMetricsF m(painter_.font(), &device_);
    // The lowest usable position in inches: a paint area 11 inches high gives 11 - 0.4 = 10.6.
    const double bottom =
        device_.pageLayout().paintRectPixels(static_cast<int>(dpi_)).height() / dpi_ - 0.4;
    const double line_height = m.lineSpacing() / dpi_;
    for (const std::string& line : lines) {
      // A line wider than the memo goes on at the memo's left, a line below.
      QString rest = ToQString(line);
      // The body runs at least once, so an empty line still takes up one line's height.
      do {
        // Tested before each drawn line, wrapped parts included: with a line height of 0.2 and a
        // bottom of 10.6, a line at 10.5 would end at 10.7 and goes to the next page.
        if (top + line_height > bottom) {
          device_.newPage();
          top = kMemoTop;
        }
        int fit = static_cast<int>(rest.size());
        // Stops at one character even if that is too wide, so each pass takes something off `rest`
        // and the loop ends.
        while (fit > 1 && m.horizontalAdvance(rest.left(fit)) > Px(kMemoWidth))
          --fit;
        // Break between two entries ("...; ") where there is one.
        if (fit < rest.size()) {
          // The search starts at fit - 2 so that the two-character separator still ends within the
          // fitting part. For "aa; bb; cc" with fit 7 it finds index 2, and fit becomes 4, which
          // draws "aa; ".
          const qsizetype end = rest.lastIndexOf(QStringLiteral("; "), fit - 2);
          if (end > 0) fit = static_cast<int>(end) + 2;
        }
        painter_.drawText(QPointF(Px(kMemoLeft), Px(top) + m.ascent()), rest.left(fit));
        rest = rest.mid(fit);
        top += line_height;
      } while (!rest.isEmpty());
    }
    // Lets the caller place the next block below this one, on whichever page the lines ended.
    return top;
  }
  // The scene owns the chart while it is added. Taking it out again before the scene is destroyed
  // leaves the chart with the caller, which would otherwise delete it a second time.
  void Chart(QChart& chart, double left, double top, double width, double height) {
    QGraphicsScene scene;
    const QRectF source(0, 0, width * kChartPixelsPerInch, height * kChartPixelsPerInch);
    scene.addItem(&chart);
    chart.setGeometry(source);
    scene.setSceneRect(source);
    // Scales the pixel rectangle to the device: at 300 dots per inch, 700 x 600 scene pixels fill
    // 2100 x 1800 device units.
    scene.render(&painter_, QRectF(Px(left), Px(top), Px(width), Px(height)), source);
    scene.removeItem(&chart);
  }

 private:
  QPainter& painter_;
  QPagedPaintDevice& device_;
  double dpi_;
};

}  // namespace

StatisticReport::StatisticReport(ReportMode mode, ReportGraph graph,
                                 core::records::ReportParams params,
                                 core::records::ReportAnalysis analysis,
                                 core::records::ReportTexts texts,
                                 std::shared_ptr<const core::MessageTexts> words)
    : mode_(mode),
      graph_(graph),
      params_(std::move(params)),
      analysis_(std::move(analysis)),
      texts_(std::move(texts)),
      words_(std::move(words)) {}

StatisticReport::~StatisticReport() = default;

// The families are tried in the order given, so a system without the first ones falls through to
// the Noto faces.
QFont StatisticReport::ReportFont(int point_size) {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
  font.setPointSize(point_size);
  return font;
}

std::vector<std::string> StatisticReport::CsvLines() const {
  return core::records::ReportCsvLines(mode_, params_, analysis_, texts_, *words_);
}

QSize StatisticReport::ChartSize() {
  return QSizeF(kChartWidth * kChartPixelsPerInch, kChartHeight * kChartPixelsPerInch).toSize();
}

// Axes and series are created with plain new and pass to the chart through addAxis and addSeries,
// so each one created here must reach one of those calls. The pie branch returns before the axes
// are made for that reason.
std::unique_ptr<QChart> StatisticReport::MakeChart() const {
  auto chart = std::make_unique<QChart>();
  // The chart is rendered right after it is built, when an animation would still be at its start.
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setBackgroundBrush(Qt::white);
  QFont title_font = ReportFont(12);
  chart->setTitleFont(title_font);
  chart->setTitleBrush(Qt::black);
  chart->setTitle(ToQString(texts_.value_title));
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(ReportFont(8));

  QStringList categories;
  for (const std::string& name : texts_.bucket_names)
    categories.push_back(ToQString(name));
  // The hours read as numbers under the axis title; labels that do not fit
  // side by side stand upright.
  QStringList labels = categories;
  if (params_.buckets == ReportBuckets::kHours)
    for (int h = 0; h < labels.size(); ++h)
      labels[h] = QString::number(h);
  const QFont label_font = ReportFont(7);
  int widest = 0;
  for (const QString& label : labels)
    widest = std::max(widest, QFontMetrics(label_font).horizontalAdvance(label));
  // Pixels each label may take side by side: 24 labels on a 700 pixel chart get 0.85 * 700 / 24,
  // about 24.8. The lower bound of 1 avoids dividing by zero without labels.
  const double room = kPlotShare * ChartSize().width() / std::max<qsizetype>(labels.size(), 1);
  // Maps a place on the chart to a place in the bucket arrays. The names in bucket_names must
  // follow the same order and count, since the i-th name labels the value at indexes[i].
  const auto indexes = core::records::ReportBucketIndexes(params_.buckets, params_.period);
  const auto value_of = [&](const auto& buckets, std::size_t i) {
    return static_cast<double>(buckets[indexes[i]]);
  };
  const bool statistic = mode_ == ReportMode::kStatistic;

  if (statistic && graph_ == ReportGraph::kPie) {
    auto* pie = new QPieSeries;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      const double v = value_of(analysis_.bucket_totals, i);
      QPieSlice* slice = pie->append(categories[static_cast<int>(i)], v);
      // Colours repeat after the table's end: slice 24 takes colour 0 again.
      slice->setColor(kSeriesColors[i % kSeriesColors.size()]);
      // Empty slices have no visible area, and their labels would pile up at one spot.
      slice->setLabelVisible(v != 0);
      slice->setLabelFont(ReportFont(8));
    }
    chart->addSeries(pie);
    return chart;
  }

  auto* category_axis = new QBarCategoryAxis;
  category_axis->append(labels);
  category_axis->setLabelsFont(label_font);
  // A statistic's labels stand upright in every case, those of the other modes only when the
  // widest exceeds its room.
  category_axis->setLabelsAngle(statistic || widest > room ? 90 : 0);
  category_axis->setTitleText(ToQString(texts_.axis_title));
  category_axis->setTitleFont(ReportFont(9));
  category_axis->setLineVisible(false);
  auto* value_axis = new QValueAxis;
  value_axis->setTitleText(ToQString(texts_.value_title));
  value_axis->setTitleFont(ReportFont(9));
  value_axis->setLabelsFont(ReportFont(7));
  value_axis->setLabelFormat(QStringLiteral("%d"));
  value_axis->setLineVisible(false);

  if (statistic && (graph_ == ReportGraph::kBar || graph_ == ReportGraph::kHorizontalBar)) {
    auto* set = new QBarSet(ToQString(texts_.value_title));
    set->setColor(kSeriesColors[0]);
    for (std::size_t i = 0; i < indexes.size(); ++i)
      set->append(value_of(analysis_.bucket_totals, i));
    set->setLabelColor(Qt::black);
    // The casts give both branches of the conditional one type, as the two series classes share
    // only their base.
    QAbstractBarSeries* bars = graph_ == ReportGraph::kBar
                                   ? static_cast<QAbstractBarSeries*>(new QBarSeries)
                                   : static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries);
    bars->append(set);
    bars->setLabelsVisible(true);
    chart->addSeries(bars);
    // Horizontal bars swap the sides of the axes: categories go to the left, values to the bottom.
    const bool horizontal = graph_ == ReportGraph::kHorizontalBar;
    chart->addAxis(category_axis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(value_axis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    bars->attachAxis(category_axis);
    bars->attachAxis(value_axis);
    // Bars start at zero so that their lengths stay in proportion to their values.
    value_axis->setMin(0);
    return chart;
  }

  // Reached by both line kinds, and by each mode other than the statistic whatever graph was
  // chosen.
  chart->addAxis(category_axis, Qt::AlignBottom);
  chart->addAxis(value_axis, Qt::AlignLeft);
  // Collects the largest value over all add_line calls; the axis range below depends on it.
  double top = 0;
  const auto add_line = [&](const QString& name, const auto& buckets, const QColor& color,
                            bool zero_marks) {
    auto* line = new QLineSeries;
    line->setName(name);
    line->setColor(color);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      const double v = value_of(buckets, i);
      top = std::max(top, v);
      // The category axis centres category i at x = i, so the point's index is its x value.
      line->append(static_cast<double>(i), v);
    }
    line->setPointsVisible(true);
    line->setPointLabelsVisible(true);
    // Without this, labels of points close to the plot's edge would be cut off.
    line->setPointLabelsClipping(false);
    line->setPointLabelsFont(ReportFont(7));
    line->setPointLabelsFormat(QStringLiteral("@yPoint"));
    chart->addSeries(line);
    line->attachAxis(category_axis);
    line->attachAxis(value_axis);
    // Zero marks show only for the selected days.
    if (!zero_marks) {
      for (std::size_t i = 0; i < indexes.size(); ++i)
        if (value_of(buckets, i) == 0)
          line->setPointConfiguration(static_cast<int>(i),
                                      QXYSeries::PointConfiguration::LabelVisibility, false);
    }
  };
  if (statistic) {
    add_line(ToQString(texts_.value_title), analysis_.bucket_totals, kSeriesColors[0], false);
    chart->legend()->hide();
  } else {
    // One line per object. The colours start over after 23, so object 23 shares the colour of
    // object 0. Without objects the chart stays empty and `top` stays 0.
    for (std::size_t o = 0; o < analysis_.objects.size(); ++o)
      add_line(ToQString(analysis_.objects[o].name), analysis_.objects[o].buckets,
               kSeriesColors[o % 23], params_.buckets == ReportBuckets::kDays);
  }
  // Leaves a tenth above the highest point for its label: a top of 50 gives 0 to 55. When all
  // values are zero the range is 0 to 1, since 0 to 0 would have no extent.
  value_axis->setRange(0, top > 0 ? top * 1.1 : 1);
  return chart;
}

// The resolution and page layout must be set on the device beforehand, as Pages reads the
// resolution once when it is built.
void StatisticReport::Paint(QPagedPaintDevice& device) const {
  QPainter painter(&device);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::black);
  Pages pages(painter, device);
  pages.Label(ToQString(texts_.stamp), 8, 6.5, 0.3);
  const QString title = ToQString(texts_.title);
  pages.Label(title, 14, (kPageWidthInches - pages.Width(title, 14)) / 2, 0.4);
  pages.Label(ToQString(texts_.options), 10, 0.2, 0.8);
  pages.Label(ToQString(texts_.period), 10, 0.2, 1.0);
  pages.Label(ToQString(texts_.objects), 10, 0.2, 1.2);
  const std::unique_ptr<QChart> chart = MakeChart();
  pages.Chart(*chart, kChartLeft, kChartTop, kChartWidth, kChartHeight);
  device.newPage();
  // The totals continue below the details, and Memo itself moves them to a new page if they do not
  // fit.
  const double below = pages.Memo(texts_.details, kMemoTop);
  pages.Memo(texts_.totals, below + kMemoGap);
}

// The inner block ends the writer's life before the file is looked for, so that the PDF has been
// finished and closed by then.
bool StatisticReport::SavePdf(const QString& file) const {
  {
    QPdfWriter pdf(file);
    pdf.setPageSize(QPageSize(QPageSize::Letter));
    pdf.setResolution(300);
    // With no margins, the inch positions in Paint count from the paper's edge.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    pdf.setTitle(ToQString(texts_.title));
    Paint(pdf);
  }
  return QFile::exists(file);
}

bool StatisticReport::SaveCsv(const QString& file) const {
  return Write(file, CsvLines());
}

// Starts from the same lines as SaveCsv and passes them through AlignedTextLines before writing.
bool StatisticReport::SaveText(const QString& file) const {
  return Write(file, core::records::AlignedTextLines(CsvLines()));
}

}  // namespace kelvane::desktop
