/*
 * Turns a ReportAnalysis into readable text in two shapes: BuildReportTexts makes the parts of a
 * report, and ReportCsvLines makes comma-separated lines, taking the stamp, titles and names from
 * a ReportTexts built before. AlignedTextLines turns such lines into padded columns. Bucket names
 * and bucket indexes are two parallel lists, and both shapes rely on them having the same length
 * and order. Labels and units come from the MessageTexts passed in, so one report needs the same
 * texts throughout.
 */
#include "core/records/statistics_report_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/config/text_format.h"

namespace kelvane::core::records {
namespace {

using core::TextId;
using std::chrono::sys_days;

// By ReportValue and by ReportBuckets.
constexpr std::array<TextId, 5> kValueTitles = {
    TextId::ReportValueDuration, TextId::ReportValueCalls, TextId::ReportValueInbound,
    TextId::ReportValueOutbound, TextId::ReportValueMissed};
constexpr std::array<TextId, 3> kBucketTitles = {TextId::ReportByHour, TextId::ReportByWeekday,
                                                 TextId::ReportByDay};

// The text at `index` of a table; empty past its end.
template <std::size_t N>
std::string_view TextOf(const std::array<TextId, N>& table, std::size_t index,
                        const MessageTexts& texts) {
  // The index is a cast enum value, so the tables must keep the order of their enum; a value past
  // the end gives an empty title instead of a read outside the table.
  return index < N ? std::string_view(texts[table[index]]) : std::string_view();
}

// Monday first, so that entry i belongs to bucket slot i + 1.
constexpr std::array<TextId, 7> kWeekdayNames = {
    TextId::ReportMonday, TextId::ReportTuesday,  TextId::ReportWednesday, TextId::ReportThursday,
    TextId::ReportFriday, TextId::ReportSaturday, TextId::ReportSunday};

// Month and day only, as "03/05". In a period of 366 days without a 29 February the first and last
// day carry the same label.
std::string DayLabel(sys_days day) {
  const std::chrono::year_month_day date(day);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u/%02u", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return buf;
}

std::string DateTimeText(const SearchMoment& m) {
  const std::string joined = MomentText(m);  // "yyyy-mm-ddhh:nn:ss"
  // The date takes the first ten characters, so a blank put there splits "2024-03-0501:01:01" into
  // date and time.
  return joined.substr(0, 10) + " " + joined.substr(10);
}

std::string SelectionText(const ReportParams& params, const ReportAnalysis& analysis,
                          const MessageTexts& texts) {
  std::string text = texts[params.key == StatKey::kAgent ? TextId::ReportSelectedAgents
                                                         : TextId::ReportSelectedChannels];
  text += " ";
  // Takes the names from the analysis, not from the parameters, so repeated names and those over
  // the limit do not show.
  for (const ReportObject& object : analysis.objects)
    text += object.name + ";";
  return text;
}

// "name(value); " per bucket: hours without a blank before "(", the others with one.
std::string DetailLine(ReportBuckets kind, ReportValue value, const std::vector<std::string>& names,
                       const std::vector<std::size_t>& indexes, const auto& buckets,
                       const MessageTexts& texts) {
  std::string line;
  const char* open = kind == ReportBuckets::kHours ? "(" : " (";
  // names[i] goes with buckets[indexes[i]]: for weekdays the first name, Monday, reads slot 1. The
  // type of `buckets` is left open because the totals have 24 slots and an object has 367.
  for (std::size_t i = 0; i < names.size(); ++i)
    line += names[i] + open + ReportValueText(value, buckets[indexes[i]], texts) + "); ";
  return line;
}

// The total and its whole-number average: 10 calls in 4 days give "10/2".
std::string CountPerDay(std::int64_t count, int days) {
  return std::to_string(count) + "/" + std::to_string(count / std::max(days, 1));
}

std::vector<std::pair<std::string, std::string>> TotalsFields(const ReportTotals& t,
                                                              const MessageTexts& texts) {
  // Missed calls are not in `calls`, but the seconds of every record are in `duration`; without
  // calls the average is 0 instead of a division by zero.
  const std::int64_t per_call = t.calls > 0 ? t.duration / t.calls : 0;
  return {
      {texts[TextId::ReportTotalDuration], FormatDuration(t.duration, texts)},
      {texts[TextId::ReportAverageCall], FormatDuration(per_call, texts)},
      {texts[TextId::ReportAverageDay], FormatDuration(t.duration / std::max(t.days, 1), texts)},
      {texts[TextId::ReportEarliest], t.earliest},
      {texts[TextId::ReportLatest], t.latest},
      {texts[TextId::ReportCallsPerDay], CountPerDay(t.calls, t.days)},
      {texts[TextId::ReportInboundPerDay], CountPerDay(t.inbound, t.days)},
      {texts[TextId::ReportOutboundPerDay], CountPerDay(t.outbound, t.days)},
      {texts[TextId::ReportMissedPerDay], CountPerDay(t.missed, t.days)},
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

const MessageTexts& BuiltInTexts() {
  static const MessageTexts texts = MessageTexts::Defaults();
  return texts;
}

// Leaves out the parts that are zero: 3605 seconds give 1 hour and 5 seconds with no minutes
// between. A negative input counts as 0, and 0 is shown as zero seconds, so the result is never
// blank.
std::string FormatDuration(std::int64_t seconds, const MessageTexts& texts) {
  if (seconds < 0) seconds = 0;
  const std::int64_t h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  std::string text;
  const auto add = [&text](std::int64_t n, std::string_view unit) {
    if (n <= 0) return;
    if (!text.empty()) text += " ";
    text += std::to_string(n) + " " + std::string(unit);
  };
  add(h, texts[TextId::ReportUnitHour]);
  add(m, texts[TextId::ReportUnitMinute]);
  add(s, texts[TextId::ReportUnitSecond]);
  return text.empty() ? "0 " + texts[TextId::ReportUnitSecond] : text;
}

std::string_view ReportValueTitle(ReportValue value, const MessageTexts& texts) {
  return TextOf(kValueTitles, static_cast<std::size_t>(value), texts);
}

std::string_view ReportModeTitle(ReportMode mode, const MessageTexts& texts) {
  return texts[mode == ReportMode::kStatistic ? TextId::ReportTitleStatistic
                                              : TextId::ReportTitleDynamic];
}

std::string_view ReportObjectWord(StatKey key, const MessageTexts& texts) {
  return texts[key == StatKey::kAgent ? TextId::ReportAgent : TextId::ReportChannel];
}

std::string_view ReportBucketsTitle(ReportBuckets kind, const MessageTexts& texts) {
  return TextOf(kBucketTitles, static_cast<std::size_t>(kind), texts);
}

std::vector<std::string> ReportBucketNames(ReportBuckets kind, const SearchPeriod& period,
                                           const MessageTexts& texts) {
  std::vector<std::string> names;
  switch (kind) {
    case ReportBuckets::kHours:
      for (int h = 0; h < 24; ++h)
        names.push_back(FormatText(texts[TextId::ReportHourName], {std::int64_t{h}}));
      break;
    case ReportBuckets::kWeekdays:
      for (TextId name : kWeekdayNames)
        names.push_back(texts[name]);
      break;
    case ReportBuckets::kDays: {
      // BucketOf fills day slots by distance from the first day, so name d belongs to slot d. The
      // cap of 366 keeps a longer period from naming slots past the array.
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
  // BucketOf leaves slot 0 unused for weekdays, so their indexes run 1..7, while hours run 0..23.
  const std::size_t first = kind == ReportBuckets::kWeekdays ? 1 : 0;
  // The count comes from the names themselves, which keeps both lists equally long; only their
  // number matters here, not their wording.
  const std::size_t count = ReportBucketNames(kind, period).size();
  for (std::size_t i = 0; i < count; ++i)
    indexes.push_back(first + i);
  return indexes;
}

std::string ReportValueText(ReportValue value, std::int64_t v, const MessageTexts& texts) {
  return value == ReportValue::kDuration ? FormatDuration(v, texts) : std::to_string(v);
}

ReportTexts BuildReportTexts(ReportMode mode, const ReportParams& params,
                             const ReportAnalysis& analysis, std::string stamp,
                             const MessageTexts& texts) {
  ReportTexts t;
  t.stamp = std::move(stamp);
  t.title = std::string(ReportModeTitle(mode, texts)) + " " +
            std::string(ReportObjectWord(params.key, texts));
  t.options = texts[TextId::ReportOptions];
  t.period = FormatText(texts[TextId::ReportPeriod],
                        {DateTimeText(params.period.from), DateTimeText(params.period.to)});
  t.objects = SelectionText(params, analysis, texts);
  t.value_title = std::string(ReportValueTitle(params.value, texts));
  t.axis_title = std::string(ReportBucketsTitle(params.buckets, texts));
  t.bucket_names = ReportBucketNames(params.buckets, params.period, texts);
  const std::vector<std::size_t> indexes = ReportBucketIndexes(params.buckets, params.period);

  t.details = {texts[TextId::ReportViewParam] + " " + t.value_title, t.objects, "",
               texts[TextId::ReportDetails]};
  if (mode == ReportMode::kStatistic) {
    t.details.push_back(DetailLine(params.buckets, params.value, t.bucket_names, indexes,
                                   analysis.bucket_totals, texts));
  } else {
    for (std::size_t i = 0; i < analysis.objects.size(); ++i) {
      if (i > 0) t.details.emplace_back();
      const ReportObject& object = analysis.objects[i];
      t.details.push_back(
          object.name + ": " +
          DetailLine(params.buckets, params.value, t.bucket_names, indexes, object.buckets, texts));
    }
  }
  t.totals = {"", "", texts[TextId::ReportTotal]};
  for (const auto& [label, value] : TotalsFields(analysis.totals, texts))
    t.totals.push_back(label + " " + value);
  return t;
}

std::vector<std::string> ReportCsvLines(ReportMode mode, const ReportParams& params,
                                        const ReportAnalysis& analysis, const ReportTexts& t,
                                        const MessageTexts& texts) {
  // The leading commas place a text in its column: the stamp goes to the fifth, the title and the
  // first bucket name to the third. Texts without them start in the first.
  std::vector<std::string> lines = {",,,," + t.stamp,
                                    ",," + t.title,
                                    "",
                                    t.options,
                                    t.period,
                                    t.objects,
                                    "",
                                    texts[TextId::ReportViewParam] + " " + t.value_title,
                                    "",
                                    texts[TextId::ReportDetails],
                                    ",," + Joined(t.bucket_names)};
  const std::vector<std::size_t> indexes = ReportBucketIndexes(params.buckets, params.period);
  const auto values = [&](const auto& buckets) {
    std::vector<std::string> out;
    for (const std::size_t i : indexes)
      out.push_back(ReportValueText(params.value, buckets[i], texts));
    return Joined(out);
  };
  // Day buckets get a row per object in either mode, since bucket_totals has slots for hours and
  // weekdays only. The second column, which holds an object's name, stays empty in the row of
  // sums.
  if (mode == ReportMode::kStatistic && params.buckets != ReportBuckets::kDays) {
    lines.push_back(",," + values(analysis.bucket_totals));
  } else {
    for (const ReportObject& object : analysis.objects)
      lines.push_back("," + object.name + "," + values(object.buckets));
  }
  lines.insert(lines.end(), {"", "", texts[TextId::ReportTotal]});
  for (const auto& [label, value] : TotalsFields(analysis.totals, texts))
    lines.push_back("," + label + " " + value);
  return lines;
}

// Counts the columns a text takes in a fixed-width font: 2 for the wide ranges below, 1 for any
// other code point. The bytes E4 B8 AD decode to U+4E2D, which lies in 2E80..A4CF and so counts 2.
std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // A stray continuation byte is below 0xC0, so it passes as one character of width 1 and the
    // loop still moves on.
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
    // A sequence cut off at the end of the text stops here without reading past it.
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
      // At the last field `comma` is npos, and the huge count makes substr take the rest. An empty
      // line gives one empty field and so comes out empty again.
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
      // The subtraction cannot go below zero, as the first pass raised widths[i] to at least this
      // field's width. With a width of 5, "abc" gets 2 + 2 blanks.
      if (i + 1 < fields.size()) line.append(widths[i] - DisplayWidth(fields[i]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace kelvane::core::records
