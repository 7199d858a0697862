/*
 * Reads the records of a period in one pass and adds them up per object and bucket. AnalyseReport
 * sets up the objects from the checked names, then takes a row through these steps: match the
 * object, parse the duration, add to the totals and, if the chosen value counts the record, add to
 * the object's bucket. The sums over the objects are made after the reading from whatever was
 * collected, also when it was cancelled or failed. AnalyseReport does not call CheckReportPeriod
 * itself.
 */
#include "core/records/statistics_report.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/config/time_texts.h"
#include "core/records/stat_row_reader.h"

namespace kelvane::core::records {
namespace {

using std::chrono::sys_days;

enum Column { kKey, kCallType, kDuringTime, kStartDate, kStartTime };

constexpr std::size_t kProgressEvery = 20000;

// Reads exactly `count` digits from `at`; a missing or other character gives -1, which no number
// read can equal. "09:15" at 0 for 2 gives 9.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// "yyyy-mm-dd" as a day; empty when it is none.
std::optional<sys_days> DayOf(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(y),
                                         std::chrono::month(static_cast<unsigned>(m)),
                                         std::chrono::day(static_cast<unsigned>(d))};
  // Catches days that the calendar lacks, such as 2023-02-29, which sys_days would otherwise carry
  // over into March.
  if (!date.ok()) return std::nullopt;
  return sys_days(date);
}

bool Counts(ReportValue value, std::string_view call_type) {
  switch (value) {
    case ReportValue::kDuration:
      return true;
    case ReportValue::kCalls:
      // Takes a record whose type is empty or unknown too, as only "2" is excluded.
      return call_type != "2";
    case ReportValue::kInbound:
      return call_type == "0";
    case ReportValue::kOutbound:
      return call_type == "1";
    case ReportValue::kMissed:
      return call_type == "2";
  }
  return false;
}

// The bucket of a record's start; empty when it falls into none.
std::optional<std::size_t> BucketOf(ReportBuckets kind, sys_days first_day, std::string_view date,
                                    std::string_view time) {
  if (kind == ReportBuckets::kHours) {
    const int hour = Digits(time, 0, 2);
    if (hour < 0 || hour > 23) return std::nullopt;
    return static_cast<std::size_t>(hour);
  }
  const auto day = DayOf(date);
  if (!day) return std::nullopt;
  if (kind == ReportBuckets::kWeekdays)
    return std::chrono::weekday(*day).iso_encoding();  // Monday 1 .. Sunday 7
  const auto number = (*day - first_day).count();
  // With a period from 2024-03-01 a record of 2024-03-03 gets slot 2; the upper limit keeps the
  // index inside the object's array.
  if (number < 0 || number >= static_cast<long>(kReportBucketSlots)) return std::nullopt;
  return static_cast<std::size_t>(number);
}

// Called for each record of the chosen objects, whatever value is analysed. A type other than 0, 1
// and 2 still adds its seconds and widens the range of starts.
void AddToTotals(ReportTotals& totals, std::string_view call_type, std::int64_t seconds,
                 const std::string& start) {
  totals.duration += seconds;
  if (call_type == "0") {
    ++totals.calls;
    ++totals.inbound;
  } else if (call_type == "1") {
    ++totals.calls;
    ++totals.outbound;
  } else if (call_type == "2") {
    ++totals.missed;
  }
  // Zero-padded starts order as text. The first record sets both ends; after that no start can lie
  // beyond both, so else-if is enough.
  if (totals.earliest.empty() && totals.latest.empty()) {
    totals.earliest = totals.latest = start;
  } else if (start < totals.earliest) {
    totals.earliest = start;
  } else if (start > totals.latest) {
    totals.latest = start;
  }
}

void SumBuckets(ReportAnalysis& analysis, ReportBuckets kind) {
  const std::size_t first = kind == ReportBuckets::kHours ? 0 : 1;
  const std::size_t last = kind == ReportBuckets::kHours ? 23 : 7;
  for (std::size_t b = first; b <= last; ++b) {
    std::int64_t sum = 0;
    for (const ReportObject& object : analysis.objects)
      sum += object.buckets[b];
    analysis.bucket_totals[b] = sum;
  }
}

}  // namespace

int ReportDays(const SearchPeriod& period) {
  // 1 March to 3 March is a difference of 2 and so 3 days; a reversed period gives 1.
  const auto days = (sys_days(period.to.date) - sys_days(period.from.date)).count() + 1;
  return static_cast<int>(std::max<long>(days, 1));
}

ReportPeriodCheck CheckReportPeriod(const ReportParams& params) {
  const SearchPeriod& p = params.period;
  if (sys_days(p.to.date) < sys_days(p.from.date) ||
      (p.to.date == p.from.date && p.to.time < p.from.time))
    return ReportPeriodCheck::kEndBeforeStart;
  // The difference is compared, not the number of days: 365 is still taken, which makes 366 days.
  if (params.buckets == ReportBuckets::kDays &&
      (sys_days(p.to.date) - sys_days(p.from.date)).count() > kMaxReportDaySpan)
    return ReportPeriodCheck::kDaysOverAYear;
  return ReportPeriodCheck::kOk;
}

std::vector<std::string> ReportObjectNames(const std::vector<std::string>& checked) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const std::string& name : checked) {
    // The limit counts distinct names, so repeated ones use up no place.
    if (names.size() == kMaxReportObjects) break;
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

ReportAnalysis AnalyseReport(soci::session& db, SqlDialect dialect, const ReportParams& params,
                             std::stop_token stop, const StatProgress& progress) {
  ReportAnalysis analysis;
  analysis.totals.days = ReportDays(params.period);
  for (std::string& name : ReportObjectNames(params.objects))
    analysis.objects.push_back({std::move(name), {}});
  // The keys and pointers refer into analysis.objects, so the vector must not grow once this map
  // is filled.
  std::unordered_map<std::string_view, ReportObject*> by_name;
  for (ReportObject& object : analysis.objects)
    by_name.emplace(object.name, &object);

  StatCountOutcome& outcome = analysis.outcome;
  const sys_days first_day(params.period.from.date);
  try {
    const StartDateTimeRange range(MomentText(params.period.from), MomentText(params.period.to));
    const char* key = params.key == StatKey::kAgent ? "AgentName" : "Chan";
    const StatStatement statement{
        std::string("select ") + key +
            ", CallType, DuringTime, StartDate, StartTime from CallLogTable where " +
            dialect.StartDateTimeBetween() + " and VerID in (2, 5)",
        {{"rangeFromDate", range.from_date},
         {"rangeToDate", range.to_date},
         {"rangeFrom", range.from},
         {"rangeTo", range.to}}};
    std::string start;
    ReadStatRows(db, statement, 5, [&](std::span<const std::string_view> record) {
      if (stop.stop_requested()) {
        outcome.cancelled = true;
        return false;
      }
      // rows_read counts records of other objects too, so progress moves on even where nothing
      // matches.
      if (++outcome.rows_read % kProgressEvery == 0 && progress) progress(outcome.rows_read);
      const auto found = by_name.find(TrimText(record[kKey]));
      if (found == by_name.end()) return true;
      const std::string_view call_type = TrimText(record[kCallType]);
      std::int64_t seconds = 0;
      if (const auto parsed = StrictDurationSeconds(record[kDuringTime])) {
        seconds = *parsed;
      } else if (outcome.malformed++ == 0) {
        // Only the first bad text is kept; the record goes on with 0 seconds and still counts by
        // its type.
        outcome.first_malformed = std::string(record[kDuringTime]);
      }
      const std::string_view date = TrimText(record[kStartDate]);
      const std::string_view time = TrimText(record[kStartTime]);
      start.assign(date).append(" ").append(time);
      // Must stay ahead of the Counts test, which would keep the other call types out of the
      // totals.
      AddToTotals(analysis.totals, call_type, seconds, start);
      if (!Counts(params.value, call_type)) return true;
      ++analysis.rows_found;
      if (const auto bucket = BucketOf(params.buckets, first_day, date, time))
        found->second->buckets[*bucket] += params.value == ReportValue::kDuration ? seconds : 1;
      return true;
    });
    // Not reached when the reading throws, so a failure does not mark the run complete.
    outcome.complete = !outcome.cancelled;
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  SumBuckets(analysis, params.buckets);
  return analysis;
}

}  // namespace kelvane::core::records
