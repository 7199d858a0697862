#include "core/records/statistics_report_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kelvane::core::records {
namespace {

using std::chrono::sys_days;

constexpr std::array<std::string_view, 7> kWeekdayNames = {"星期一", "星期二", "星期三", "星期四",
                                                           "星期五", "星期六", "星期日"};

std::string DayLabel(sys_days day) {
  const std::chrono::year_month_day date(day);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u/%02u", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return buf;
}

std::string DateTimeText(const SearchMoment& m) {
  const std::string joined = MomentText(m);  // "yyyy-mm-ddhh:nn:ss"
  return joined.substr(0, 10) + " " + joined.substr(10);
}

std::string_view ObjectWord(StatKey key) {
  return key == StatKey::kAgent ? "座席" : "通道";
}

std::string SelectionText(const ReportParams& params, const ReportAnalysis& analysis) {
  std::string text = params.key == StatKey::kAgent ? "选定的座席:" : "选定的通道:";
  text += " ";
  for (const ReportObject& object : analysis.objects)
    text += object.name + ";";
  return text;
}

std::string_view AxisTitle(ReportBuckets kind) {
  switch (kind) {
    case ReportBuckets::kHours:
      return "一天的24小时";
    case ReportBuckets::kWeekdays:
      return "一周的7天";
    case ReportBuckets::kDays:
      return "选中的各天";
  }
  return {};
}

// "name(value); " per bucket: hours without a blank before "(", the others with one.
std::string DetailLine(ReportBuckets kind, ReportValue value, const std::vector<std::string>& names,
                       const std::vector<std::size_t>& indexes, const auto& buckets) {
  std::string line;
  const char* open = kind == ReportBuckets::kHours ? "(" : " (";
  for (std::size_t i = 0; i < names.size(); ++i)
    line += names[i] + open + ReportValueText(value, buckets[indexes[i]]) + "); ";
  return line;
}

std::string CountPerDay(std::int64_t count, int days) {
  return std::to_string(count) + "/" + std::to_string(count / std::max(days, 1));
}

std::vector<std::pair<std::string, std::string>> TotalsFields(const ReportTotals& t) {
  const std::int64_t per_call = t.calls > 0 ? t.duration / t.calls : 0;
  return {
      {"录音总时长:", FormatDuration(t.duration)},
      {"平均录音时长(每个呼叫):", FormatDuration(per_call)},
      {"平均录音时长(每天):", FormatDuration(t.duration / std::max(t.days, 1))},
      {"最早的记录:", t.earliest},
      {"最近的记录:", t.latest},
      {"呼叫总数/平均呼叫次数(每天):", CountPerDay(t.calls, t.days)},
      {"呼入总数/平均呼入次数(每天):", CountPerDay(t.inbound, t.days)},
      {"呼出总数/平均呼出次数(每天):", CountPerDay(t.outbound, t.days)},
      {"未接总数/平均未接次数(每天):", CountPerDay(t.missed, t.days)},
  };
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ",";
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string FormatDuration(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::int64_t h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  std::string text;
  const auto add = [&text](std::int64_t n, std::string_view unit) {
    if (n <= 0) return;
    if (!text.empty()) text += " ";
    text += std::to_string(n) + " " + std::string(unit);
  };
  add(h, "时");
  add(m, "分");
  add(s, "秒");
  return text.empty() ? "0 秒" : text;
}

std::string_view ReportValueTitle(ReportValue value) {
  switch (value) {
    case ReportValue::kDuration:
      return "录音长度";
    case ReportValue::kCalls:
      return "呼叫个数";
    case ReportValue::kInbound:
      return "呼入个数";
    case ReportValue::kOutbound:
      return "呼出个数";
    case ReportValue::kMissed:
      return "未接来电个数";
  }
  return {};
}

std::vector<std::string> ReportBucketNames(ReportBuckets kind, const SearchPeriod& period) {
  std::vector<std::string> names;
  switch (kind) {
    case ReportBuckets::kHours:
      for (int h = 0; h < 24; ++h)
        names.push_back(std::to_string(h) + " 时");
      break;
    case ReportBuckets::kWeekdays:
      for (std::string_view name : kWeekdayNames)
        names.emplace_back(name);
      break;
    case ReportBuckets::kDays: {
      const int days = std::min(ReportDays(period), static_cast<int>(kReportBucketSlots) - 1);
      for (int d = 0; d < days; ++d)
        names.push_back(DayLabel(sys_days(period.from.date) + std::chrono::days(d)));
      break;
    }
  }
  return names;
}

std::vector<std::size_t> ReportBucketIndexes(ReportBuckets kind, const SearchPeriod& period) {
  std::vector<std::size_t> indexes;
  const std::size_t first = kind == ReportBuckets::kWeekdays ? 1 : 0;
  const std::size_t count = ReportBucketNames(kind, period).size();
  for (std::size_t i = 0; i < count; ++i)
    indexes.push_back(first + i);
  return indexes;
}

std::string ReportValueText(ReportValue value, std::int64_t v) {
  return value == ReportValue::kDuration ? FormatDuration(v) : std::to_string(v);
}

ReportTexts BuildReportTexts(ReportMode mode, const ReportParams& params,
                             const ReportAnalysis& analysis, std::string stamp) {
  ReportTexts t;
  t.stamp = std::move(stamp);
  t.title = std::string(mode == ReportMode::kStatistic ? "统计分析报表" : "动态分析报表") + " " +
            std::string(ObjectWord(params.key));
  t.options = "查询选项:";
  t.period = "选定的时间段: 从 " + DateTimeText(params.period.from) + " 到 " +
             DateTimeText(params.period.to);
  t.objects = SelectionText(params, analysis);
  t.value_title = std::string(ReportValueTitle(params.value));
  t.axis_title = std::string(AxisTitle(params.buckets));
  t.bucket_names = ReportBucketNames(params.buckets, params.period);
  const std::vector<std::size_t> indexes = ReportBucketIndexes(params.buckets, params.period);

  t.details = {"查看参数： " + t.value_title, t.objects, "", "详细信息:"};
  if (mode == ReportMode::kStatistic) {
    t.details.push_back(
        DetailLine(params.buckets, params.value, t.bucket_names, indexes, analysis.bucket_totals));
  } else {
    for (std::size_t i = 0; i < analysis.objects.size(); ++i) {
      if (i > 0) t.details.emplace_back();
      const ReportObject& object = analysis.objects[i];
      t.details.push_back(
          object.name + ": " +
          DetailLine(params.buckets, params.value, t.bucket_names, indexes, object.buckets));
    }
  }
  t.totals = {"", "", "合计:"};
  for (const auto& [label, value] : TotalsFields(analysis.totals))
    t.totals.push_back(label + " " + value);
  return t;
}

std::vector<std::string> ReportCsvLines(ReportMode mode, const ReportParams& params,
                                        const ReportAnalysis& analysis, const ReportTexts& t) {
  std::vector<std::string> lines = {",,,," + t.stamp,
                                    ",," + t.title,
                                    "",
                                    t.options,
                                    t.period,
                                    t.objects,
                                    "",
                                    "查看参数： " + t.value_title,
                                    "",
                                    "详细信息:",
                                    ",," + Joined(t.bucket_names)};
  const std::vector<std::size_t> indexes = ReportBucketIndexes(params.buckets, params.period);
  const auto values = [&](const auto& buckets) {
    std::vector<std::string> out;
    for (const std::size_t i : indexes)
      out.push_back(ReportValueText(params.value, buckets[i]));
    return Joined(out);
  };
  if (mode == ReportMode::kStatistic && params.buckets != ReportBuckets::kDays) {
    lines.push_back(",," + values(analysis.bucket_totals));
  } else {
    for (const ReportObject& object : analysis.objects)
      lines.push_back("," + object.name + "," + values(object.buckets));
  }
  lines.insert(lines.end(), {"", "", "合计:"});
  for (const auto& [label, value] : TotalsFields(analysis.totals))
    lines.push_back("," + label + " " + value);
  return lines;
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = 1;
    char32_t cp = c;
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1F;
    }
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    width += wide ? 2 : 1;
    i += len;
  }
  return width;
}

std::vector<std::string> AlignedTextLines(const std::vector<std::string>& csv_lines) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> widths;
  for (const std::string& line : csv_lines) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      fields.push_back(line.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (widths.size() < fields.size()) widths.resize(fields.size(), 0);
    // A line's last field pads nothing, so long single texts leave the columns narrow.
    for (std::size_t i = 0; i + 1 < fields.size(); ++i)
      widths[i] = std::max(widths[i], DisplayWidth(fields[i]));
    rows.push_back(std::move(fields));
  }
  std::vector<std::string> out;
  for (const auto& fields : rows) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      line += fields[i];
      if (i + 1 < fields.size()) line.append(widths[i] - DisplayWidth(fields[i]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace kelvane::core::records
