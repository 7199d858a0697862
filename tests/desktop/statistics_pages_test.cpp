// The simple statistics page and the statistics report page on the recorder
// with fake libraries and a real call-record file: their figures against the
// sqlite3 program's, the counting off the event loop, and the report's files.
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <map>

#include "core/config/language_file.h"
#include "core/config/time_texts.h"
#include "core/db/call_log_db.h"
#include "core/records/statistics_report_text.h"
#include "desktop_fixture.h"
#include "language_applier.h"
#include "simple_stat_frame.h"
#include "statistic_frame.h"
#include "statistic_report.h"
#include "statistics_fixture.h"

namespace kelvane::desktop::testing {
namespace {

using core::test::SqliteProgramLines;
using core::test::SqliteSeconds;

constexpr int kCountDeadlineMs = 60000;
// Date and time are joined without a space and compared as text. That gives the order in time
// because both have a fixed width with leading zeros. Both ends are included, and the joining
// binds tighter than "between".
const char* const kPeriodSql =
    "StartDate || StartTime between '2024-02-2600:00:00' and '2024-03-1023:59:59'";

// The sqlite3 program separates its columns with "|" by default.
QStringList Split(const std::string& line) {
  return ToQString(line).split(QLatin1Char('|'));
}

class StatisticsPagesTest : public DesktopTest {
 protected:
  StatisticsPagesTest() {
    device_.channels = 5;
    device_.board_names = {"127.0.0.1"};
    device_.board_channels = {5};
  }

  void SetUp() override {
    recorder_.StartDevices();
    ASSERT_EQ(state_->ChannelTable.ChannelCount.load(), 5);
    // Goes through the recorder's own call log, so the page and the sqlite3 program read the same
    // file. A result of 0 means the records were stored.
    ASSERT_EQ(recorder_.CallLog().InsertCallLogs(core::test::StatisticsFixture()), 0);
  }

  std::vector<std::string> Sqlite(const std::string& sql) {
    // Runs the query in the separate program on the same file, which gives figures that owe
    // nothing to the pages' own counting.
    return SqliteProgramLines(recorder_.CallLog().CallLogDbPath(), sql);
  }

  // The fixture's period on a page's pickers.
  static void SetPeriod(QWidget& page) {
    Find<QDateEdit>(page, "DTDateFrom")->setDate(QDate(2024, 2, 26));
    Find<QTimeEdit>(page, "DTTimeFrom")->setTime(QTime(0, 0, 0));
    Find<QDateEdit>(page, "DTDateTo")->setDate(QDate(2024, 3, 10));
    Find<QTimeEdit>(page, "DTTimeTo")->setTime(QTime(23, 59, 59));
  }

  static QStringList Cells(QTreeWidget& list, int row) {
    QStringList cells;
    for (int c = 0; c < list.columnCount(); ++c)
      cells.push_back(list.topLevelItem(row)->text(c));
    return cells;
  }

  TempFolder out_{"kelvane-stats-out"};
};

TEST_F(StatisticsPagesTest, SimpleStatisticsShowTheSqliteProgramsFigures) {
  TSimpleStatFrame page(recorder_);
  page.InitFrame();
  page.ShowFrame();
  SetPeriod(page);
  auto* list = Find<QTreeWidget>(page, "lvStat");
  // Every figure column, without the month's.
  for (const char* item : {"NodeCallsSum", "NodeInboundSum", "NodeOutboundSum", "NodeMissedSum",
                           "NodeRecLenSum", "NodeRecLenAverage"})
    ASSERT_TRUE(Find<QAction>(page, item)->isChecked()) << item;
  ASSERT_FALSE(Find<QAction>(page, "NodeThisMonthSum")->isChecked());

  // The event loop runs while the page counts: a timer keeps firing.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(1);
  page.RunStatistics();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Counting(); }, kCountDeadlineMs));
  // qWaitFor tests its condition before it handles events. Had RunStatistics counted on this
  // thread, Counting() would already be false, the wait would return at once and ticks would still
  // be 0.
  EXPECT_GT(ticks, 0);
  ASSERT_EQ(list->topLevelItemCount(), 5);

  const auto& texts = *state_->Texts.get();
  std::map<QString, QStringList> expected;
  for (const std::string& line :
       Sqlite("select Chan, sum(CallType <> 2), sum(CallType = 0), sum(CallType = 1), "
              "sum(CallType = 2), sum(case when CallType <> 2 then " +
              SqliteSeconds() + " else 0 end) from CallLogTable where " + kPeriodSql +
              " group by Chan;")) {
    QStringList f = Split(line);
    // Type 2 is left out of both the call total and the seconds, so the average is over the other
    // calls only. It is a whole-number division: 100 seconds over 3 calls give 33. A channel with
    // no such calls gets 0 and no division by zero.
    const long long calls = f[1].toLongLong(), seconds = f[5].toLongLong();
    f[5] = ToQString(core::SecondsToDurationText(seconds, texts));
    f.push_back(ToQString(core::SecondsToDurationText(calls ? seconds / calls : 0, texts)));
    // The channel number becomes the key and the six figures stay in the order of the page's
    // columns: four counts, the length and the average.
    expected[f[0]] = f.mid(1);
  }
  for (int r = 0; r < 5; ++r) {
    const QStringList cells = Cells(*list, r);
    SCOPED_TRACE(cells.join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(cells[0], QString::number(r + 1));
    // The first two cells, number and channel, are skipped. at() throws for an absent channel, so
    // the fixture needs at least one record in the period for channels 1 to 5.
    EXPECT_EQ(cells.mid(2), expected.at(QString::number(r + 1)));
  }

  // The CSV: the captions, then the rows; an existing file is kept on "no".
  const QString file = ToQString(out_.path().string()) + QStringLiteral("/stat.csv");
  ASSERT_TRUE(page.SaveCsv(file));
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(saved.readAll());
  saved.close();
  // Each line ends with CR LF, the last one too.
  EXPECT_EQ(text, page.CsvLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  EXPECT_TRUE(text.startsWith(QStringLiteral("序号,通道,")));
  QString asked;
  page.Confirm = [&asked](const QString& question) {
    asked = question;
    return false;
  };
  // Cutting the file to 3 bytes makes a rewrite visible: if the refused save touched it, the size
  // below would differ.
  QFile::resize(file, 3);
  EXPECT_FALSE(page.SaveCsv(file));
  EXPECT_TRUE(asked.contains(file));
  EXPECT_EQ(QFileInfo(file).size(), 3);
}

TEST_F(StatisticsPagesTest, TheMonthColumnsCountTheCurrentMonth) {
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  const std::vector<core::ACallLogInfo> this_month = {
      core::test::StatRecord(2, "李四", 0, 5, ToUtf8(today), "08:00:00", "00:01:40"),
      core::test::StatRecord(2, "李四", 2, 5, ToUtf8(today), "09:00:00", "00:00:00")};
  ASSERT_EQ(recorder_.CallLog().InsertCallLogs(this_month), 0);
  TSimpleStatFrame page(recorder_);
  page.InitFrame();
  SetPeriod(page);
  for (const char* item : {"NodeRecLenAverage", "NodeThisMonthSum"})
    Find<QAction>(page, item)->trigger();  // average off, month on
  EXPECT_TRUE(state_->SystemSettings.get()->SimpleStat.ViewThisMonthSum);
  page.RunStatistics();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Counting(); }, kCountDeadlineMs));
  auto* list = Find<QTreeWidget>(page, "lvStat");
  // Number, channel, five figures of the period, the same five of the month.
  ASSERT_EQ(list->columnCount(), 12);
  EXPECT_EQ(list->headerItem()->text(7), QStringLiteral("(本月累计) 呼叫总数"));
  const auto& texts = *state_->Texts.get();
  // Of the two records one is type 0 with 100 seconds and one is type 2: one call in total, one
  // inbound, none outbound, one missed, 100 seconds.
  const QStringList month{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                          QStringLiteral("1"), ToQString(core::SecondsToDurationText(100, texts))};
  // Row 1 is channel 2, which got the new records. Channel 1 has only old records, so its month
  // shows zeros and not blank cells.
  EXPECT_EQ(Cells(*list, 1).mid(7), month);
  EXPECT_EQ(Cells(*list, 0).mid(7).join(QLatin1Char(',')),
            QStringLiteral("0,0,0,0,") + ToQString(core::SecondsToDurationText(0, texts)));
}

TEST_F(StatisticsPagesTest, AFailedCountShowsNoFigures) {
  TSimpleStatFrame page(recorder_);
  page.InitFrame();
  SetPeriod(page);
  {
    // The block ends the lock before the count starts, so that the count can use the read
    // connection. Dropping the table makes its query fail.
    std::lock_guard lock(recorder_.CallLog().CallLogReadLock);
    ASSERT_EQ(recorder_.CallLog().ConnectReadDB(), 0);
    recorder_.CallLog().ReadConnection() << "drop table CallLogTable";
  }
  page.RunStatistics();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Counting(); }, kCountDeadlineMs));
  EXPECT_EQ(Find<QTreeWidget>(page, "lvStat")->topLevelItemCount(), 0);
  // With no figures there is nothing to save, and the save reports that as a failure.
  EXPECT_FALSE(page.SaveCsv(ToQString(out_.path().string()) + QStringLiteral("/none.csv")));
}

class ReportPageTest : public StatisticsPagesTest {
 protected:
  void Analyse(TMyStatisticFrame& page, int mode, int value, int buckets) {
    Find<QComboBox>(page, "comboDynamic")->setCurrentIndex(mode);
    // setCurrentIndex does not send activated(), which Qt keeps for choices made by the user, so
    // it is sent by hand. The mode comes first, so that whatever the page does on that choice is
    // done before the other parameters are set.
    Find<QComboBox>(page, "comboDynamic")->activated(mode);
    Find<QComboBox>(page, "comboViewParams")->setCurrentIndex(value);
    Find<QComboBox>(page, "comboByTime")->setCurrentIndex(buckets);
    SetPeriod(page);
    page.StatisticClick();
    // These ASSERTs end only this helper; a calling test would still run on after a failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Analysing(); }, kCountDeadlineMs));
    ASSERT_TRUE(page.Analysed());
  }
};

TEST_F(ReportPageTest, TheDataTabShowsTheSqliteProgramsFiguresPerDay) {
  TMyStatisticFrame page(recorder_);
  page.InitFrame();
  Analyse(page, 0, 0, 2);  // dynamic, recorded length, the selected days
  auto* data = Find<QTreeWidget>(page, "lvInfo");
  // Column 0 holds the channel. From 26 February to 10 March 2024 there are 4 + 10 = 14 days, as
  // the year is a leap year; 29 February is the fourth day and so column 4.
  ASSERT_EQ(data->columnCount(), 1 + 14);  // one column per day, not per weekday
  EXPECT_EQ(data->headerItem()->text(4), QStringLiteral("02/29"));
  ASSERT_EQ(data->topLevelItemCount(), 5);
  std::map<std::pair<QString, int>, QString> expected;
  // The difference of the Julian days numbers the days from 0, so 29 February is day 3. Channel
  // and day together form the key of the map.
  for (const std::string& line :
       Sqlite("select Chan, cast(julianday(StartDate) - julianday('2024-02-26') as integer), sum(" +
              SqliteSeconds() + ") from CallLogTable where " + kPeriodSql +
              " and VerID in (2, 5) group by 1, 2;")) {
    const QStringList f = Split(line);
    expected[{f[0], f[1].toInt()}] = f[2];
  }
  for (int r = 0; r < 5; ++r) {
    const QStringList cells = Cells(*data, r);
    for (int d = 0; d < 14; ++d) {
      const auto found = expected.find({cells[0], d});
      // The query gives no line for a day without matching calls, while the page must show "0"
      // there. Day d is in column d + 1.
      EXPECT_EQ(cells[d + 1], found == expected.end() ? QStringLiteral("0") : found->second)
          << cells[0].toStdString() << " day " << d;
    }
  }
  // Reset unlocks the parameters and drops the report.
  EXPECT_FALSE(Find<QComboBox>(page, "comboDynamic")->isEnabled());
  // The same button that started the analysis resets it when a report is present.
  page.StatisticClick();
  EXPECT_TRUE(Find<QComboBox>(page, "comboDynamic")->isEnabled());
  EXPECT_FALSE(page.Analysed());
}

// Share of the pixels of `area` that pass `test`.
double Share(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
  int passed = 0, all = 0;
  // QRect's bottom() and right() are the last rows and columns inside the area, hence <=. An empty
  // area gives 0 and no division by zero.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      ++all;
      if (test(image.pixelColor(x, y))) ++passed;
    }
  }
  return all ? static_cast<double>(passed) / all : 0;
}

bool Maroon(QColor c) {
  // The tolerance lets in pixels altered a little by drawing: red from 89 to 167, green and blue
  // below 40.
  return std::abs(c.red() - 128) < 40 && c.green() < 40 && c.blue() < 40;
}

// Ink of text: dark whatever the smoothing.
bool Dark(QColor c) {
  // Lightness is the mean of the largest and smallest colour part, on a scale to 255. Pure maroon
  // has 64 and counts as dark too, so an area has to be checked for maroon separately to tell text
  // from bars.
  return c.lightness() < 140;
}

TEST_F(ReportPageTest, TheReportSavesAsPdfCsvAndText) {
  TMyStatisticFrame page(recorder_);
  page.InitFrame();
  Analyse(page, 1, 1, 0);  // statistic, number of calls, hours
  // The report object exists only after the preview, and the save button and SaveReport depend on
  // it.
  page.Preview();
  ASSERT_NE(page.Report(), nullptr);
  EXPECT_TRUE(Find<QToolButton>(page, "btnSaveReport")->isEnabled());
  const auto& texts = page.Report()->Texts();
  EXPECT_EQ(texts.title, "统计分析报表 通道");

  const std::string dir = out_.path().string();
  const QString pdf = ToQString(dir + "/report.pdf");
  ASSERT_TRUE(page.SaveReport(pdf));
  QProcess render;
  render.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                QStringLiteral("-png"), pdf, ToQString(dir + "/page")});
  ASSERT_TRUE(render.waitForFinished(60000));
  ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
  // pdftoppm pads the page number to the width of the page count, so the name page-1.png holds for
  // a report of fewer than ten pages.
  QImage image(ToQString(dir + "/page-1.png"));
  ASSERT_FALSE(image.isNull());
  // Taken from the image's width, assuming a page 8.5 inches wide. At 100 dots per inch that is
  // 850 pixels, and inches(0.5, 1.8, 7.0, 6.0) becomes a rectangle at 50, 180 of 700 by 600
  // pixels.
  const double dpi = image.width() / 8.5;
  const auto inches = [dpi](double left, double top, double width, double height) {
    return QRect(int(left * dpi), int(top * dpi), int(width * dpi), int(height * dpi));
  };
  // The chart's bars in the first series colour fill part of the chart's area.
  EXPECT_GT(Share(image, inches(0.5, 1.8, 7.0, 6.0), Maroon), 0.03);
  // No bar may reach into the option lines, which also shows that the dark pixels counted there
  // below are text.
  EXPECT_EQ(Share(image, inches(0.2, 0.8, 3.0, 0.6), Maroon), 0);
  // The title and the option lines are drawn; below the chart is blank.
  EXPECT_GT(Share(image, inches(2.5, 0.4, 3.5, 0.3), Dark), 0.02);
  EXPECT_GT(Share(image, inches(0.2, 0.8, 3.0, 0.6), Dark), 0.02);
  EXPECT_EQ(Share(image, inches(0.2, 8.4, 7.5, 1.5), Dark), 0);
  // The Chinese texts come from an embedded CJK font.
  QProcess fonts;
  fonts.start(QStringLiteral("pdffonts"), {pdf});
  ASSERT_TRUE(fonts.waitForFinished(60000));
  const QString font_list = QString::fromUtf8(fonts.readAllStandardOutput());
  EXPECT_TRUE(font_list.contains(QStringLiteral("CJK"))) << font_list.toStdString();
  QProcess words;
  words.start(QStringLiteral("pdftotext"),
              {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"),
               pdf, QStringLiteral("-")});
  ASSERT_TRUE(words.waitForFinished(60000));
  const QString shown = QString::fromUtf8(words.readAllStandardOutput());
  for (const char* text : {"统计分析报表", "查询选项", "选定的时间段", "详细信息", "合计"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;

  // The CSV and the text file; ".CSV" in capitals is no CSV.
  const auto read = [](const std::string& path) {
    QFile f(ToQString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  };
  std::string csv, txt;
  for (const std::string& line : page.Report()->CsvLines())
    csv += line + "\r\n";
  // The text file holds the same lines as the CSV, only aligned into columns.
  for (const std::string& line : core::records::AlignedTextLines(page.Report()->CsvLines()))
    txt += line + "\r\n";
  ASSERT_TRUE(page.SaveReport(ToQString(dir + "/report.csv")));
  EXPECT_EQ(read(dir + "/report.csv").toStdString(), csv);
  ASSERT_TRUE(page.SaveReport(ToQString(dir + "/report.txt")));
  EXPECT_EQ(read(dir + "/report.txt").toStdString(), txt);
  ASSERT_TRUE(page.SaveReport(ToQString(dir + "/upper.CSV")));
  // The ending is compared with regard to case, and a name that is neither ".csv" nor ".txt" gets
  // the PDF.
  EXPECT_TRUE(read(dir + "/upper.CSV").startsWith("%PDF"));
}

TEST_F(ReportPageTest, PeriodAndObjectChecksAlert) {
  TMyStatisticFrame page(recorder_);
  QStringList alerts;
  page.ShowMessage = [&alerts](const QString&, const QString& text) { alerts.push_back(text); };
  page.InitFrame();
  Find<QDateEdit>(page, "DTDateFrom")->setDate(QDate(2024, 1, 2));
  Find<QDateEdit>(page, "DTDateTo")->setDate(QDate(2024, 1, 1));
  // The three clicks each fail a different check, and the steps between them clear the cause
  // before. Here the start, 2 January, is after the end, 1 January.
  page.StatisticClick();
  Find<QDateEdit>(page, "DTDateTo")->setDate(QDate(2025, 1, 2));
  Find<QComboBox>(page, "comboByTime")->setCurrentIndex(2);
  // From 2 January 2024 to 2 January 2025 the order is right, but with the day columns chosen the
  // period is too long.
  page.StatisticClick();
  // With this choice the same long period is no longer refused, so the next click gets as far as
  // the check of the selected objects.
  Find<QComboBox>(page, "comboByTime")->setCurrentIndex(0);
  auto* objects = Find<QListWidget>(page, "listAgentLine");
  for (int i = 0; i < objects->count(); ++i)
    objects->item(i)->setCheckState(Qt::Unchecked);
  page.StatisticClick();
  EXPECT_EQ(alerts, (QStringList{QStringLiteral("选择的开始时间不能晚于结束时间!"),
                                 QStringLiteral("动态分析下选定的时间范围不能超过1年!"),
                                 QStringLiteral("没有选中任何通道，无法进行统计!")}));
  EXPECT_FALSE(page.Analysed());
}

// Each line of the pages' sections names a component that takes its value.
TEST_F(StatisticsPagesTest, BothLanguageFilesTranslateEveryLineOfThePages) {
  ForEachShippedLanguage([this](const core::TLanguageFile& language) {
    // New pages are made for each language, so a text left over from the language before cannot
    // hide a line that fails to apply.
    TSimpleStatFrame simple(recorder_);
    TMyStatisticFrame report(recorder_);
    for (MainPage* page : {static_cast<MainPage*>(&simple), static_cast<MainPage*>(&report)}) {
      page->InitFrame();
      ExpectSectionApplies(*page, language);
      page->TranslateCaptions(language);
    }
  });
}

}  // namespace
}  // namespace kelvane::desktop::testing
