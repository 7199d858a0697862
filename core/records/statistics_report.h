#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "core/db/sql_dialect.h"
#include "core/records/channel_statistics.h"
#include "core/records/search_period.h"

namespace soci {
class session;
}

namespace kelvane::core::records {

// What the report adds up per record.
enum class ReportValue { kDuration, kCalls, kInbound, kOutbound, kMissed };
// The report's buckets: hour of the day 0..23, weekday 1 (Monday)..7
// (Sunday), or day number from the period's first day 0..365.
enum class ReportBuckets { kHours, kWeekdays, kDays };

inline constexpr std::size_t kMaxReportObjects = 200;
inline constexpr std::size_t kReportBucketSlots = 367;
// The longest period that the day buckets take: 366 days.
inline constexpr int kMaxReportDaySpan = 365;

struct ReportParams {
  StatKey key = StatKey::kChannel;
  ReportValue value = ReportValue::kDuration;
  ReportBuckets buckets = ReportBuckets::kHours;
  SearchPeriod period;
  std::vector<std::string> objects;  // channel numbers or agent names, in list order
};

struct ReportObject {
  std::string name;
  std::array<std::int64_t, kReportBucketSlots> buckets{};
};

struct ReportTotals {
  std::int64_t duration = 0;  // seconds of every record of the objects
  std::string earliest;       // "yyyy-mm-dd hh:nn:ss" of the first start; '' without records
  std::string latest;
  std::int64_t calls = 0;  // inbound plus outbound
  std::int64_t inbound = 0;
  std::int64_t outbound = 0;
  std::int64_t missed = 0;
  int days = 1;  // days of the period, at least 1
};

struct ReportAnalysis {
  std::vector<ReportObject> objects;
  std::array<std::int64_t, 24> bucket_totals{};  // 0..23 hours, 1..7 weekdays
  ReportTotals totals;
  std::size_t rows_found = 0;  // records that the analysed value counts
  StatCountOutcome outcome;    // complete only when every record was read
};

// Days from the period's first date to its last, plus one, at least 1.
int ReportDays(const SearchPeriod& period);

// Why a period cannot be analysed; kOk when it can.
enum class ReportPeriodCheck { kOk, kEndBeforeStart, kDaysOverAYear };
ReportPeriodCheck CheckReportPeriod(const ReportParams& params);

// The objects that a report analyses: the names in order, each once, at most
// kMaxReportObjects.
std::vector<std::string> ReportObjectNames(const std::vector<std::string>& checked);

// Reads the records of the period whose VerID is 2 or 5 and whose channel
// (Chan as text) or trimmed AgentName is one of the objects once, and fills
// the buckets of the analysed value, their sums over the objects, and the
// totals over every CallType. A malformed DuringTime counts 0 seconds and is
// reported in the outcome; a record dated before the period's first day
// falls into no day bucket. `stop` is checked before every record. Never
// throws.
ReportAnalysis AnalyseReport(soci::session& db, SqlDialect dialect, const ReportParams& params,
                             std::stop_token stop = {}, const StatProgress& progress = {});

}  // namespace kelvane::core::records
