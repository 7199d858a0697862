#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/message_texts.h"
#include "core/records/statistics_report.h"

namespace kelvane::core::records {

// The built-in (Chinese) texts, for callers that have no language.
const MessageTexts& BuiltInTexts();

// "动态分析报表": a series per object; "统计分析报表": the objects summed.
enum class ReportMode { kDynamic, kStatistic };

// Seconds as "<h> 时 <m> 分 <s> 秒", leaving out the parts that are 0; "0 秒"
// for none. Every text of a report comes from `texts` (the chosen language).
std::string FormatDuration(std::int64_t seconds, const MessageTexts& texts = BuiltInTexts());

// The texts of a filled report, in the order the report shows them.
struct ReportTexts {
  std::string stamp;        // time of the fill, "yyyy-mm-dd hh:nn:ss"
  std::string title;        // "统计分析报表 通道", ...
  std::string options;      // "查询选项:"
  std::string period;       // "选定的时间段: 从 <from> 到 <to>"
  std::string objects;      // "选定的通道: 1;2;"
  std::string value_title;  // "录音长度", ...
  std::string axis_title;  // the bottom axis: "一天的24小时", "一周的7天" or "选中的各天"
  std::vector<std::string> bucket_names;  // one per shown bucket
  std::vector<std::string> details;       // the first memo: parameters and details
  std::vector<std::string> totals;        // the second memo
};

// The value title of each ReportValue.
std::string_view ReportValueTitle(ReportValue value, const MessageTexts& texts = BuiltInTexts());
// The title of a report mode, the word for its objects and the title of a
// bucket kind (the chart's bottom axis).
std::string_view ReportModeTitle(ReportMode mode, const MessageTexts& texts);
std::string_view ReportObjectWord(StatKey key, const MessageTexts& texts);
std::string_view ReportBucketsTitle(ReportBuckets kind, const MessageTexts& texts);
// The names of the buckets shown: "0 时".."23 时", "星期一".."星期日", or
// "mm/dd" for each day of the period.
std::vector<std::string> ReportBucketNames(ReportBuckets kind, const SearchPeriod& period,
                                           const MessageTexts& texts = BuiltInTexts());
// The bucket indexes shown, in the order of ReportBucketNames.
std::vector<std::size_t> ReportBucketIndexes(ReportBuckets kind, const SearchPeriod& period);
// A value as the report shows it: FormatDuration for durations, else decimal.
std::string ReportValueText(ReportValue value, std::int64_t v,
                            const MessageTexts& texts = BuiltInTexts());

ReportTexts BuildReportTexts(ReportMode mode, const ReportParams& params,
                             const ReportAnalysis& analysis, std::string stamp,
                             const MessageTexts& texts = BuiltInTexts());

// The lines of the report's CSV file (no line ends).
std::vector<std::string> ReportCsvLines(ReportMode mode, const ReportParams& params,
                                        const ReportAnalysis& analysis, const ReportTexts& report,
                                        const MessageTexts& texts = BuiltInTexts());

// The CSV lines as plain text: each field but a line's last padded with
// blanks to the widest such field of its column (wide characters count two),
// then two blanks.
std::vector<std::string> AlignedTextLines(const std::vector<std::string>& csv_lines);

// The columns of a display: 2 for wide (CJK) characters, else 1.
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace kelvane::core::records
