/*
 * Adds up call records into one row per channel or agent: calls, missed calls, directions, total
 * and average time. The caller first makes rows with ChannelStatRows or NamedStatRows, then passes
 * them to one of two counters. CountChannelStatistics limits the records by the user's rights and
 * only reports success or failure; CountStatistics applies a search filter and also reports
 * progress, cancelling and malformed durations. Both add to what the rows hold, so fresh rows are
 * needed for each count, and both set the averages at the end, even after a failure.
 */
#include "core/records/channel_statistics.h"

#include <exception>
#include <unordered_map>
#include <utility>

#include <soci/soci.h>

#include "core/config/time_texts.h"
#include "core/db/call_log_rows.h"
#include "core/records/stat_row_reader.h"

namespace kelvane::core::records {
namespace {

// Positions in the select list; both statements in use name their columns in this order.
enum Column { kKey, kCallType, kDuringTime };

// Records between progress reports: often enough for a moving display,
// rare enough to cost nothing.
constexpr std::size_t kProgressEvery = 20000;

// A missed call ("2") adds neither to Calls nor to the time, so it does not lower the average. A
// type other than "0", "1" or "2" still counts as a call, so Calls can exceed Inbound plus
// Outbound.
void Count(TStatRes& row, std::string_view call_type, std::int64_t seconds) {
  if (call_type == "2") {
    ++row.Missed;
    return;
  }
  ++row.Calls;
  row.TotalSeconds += seconds;
  if (call_type == "0") ++row.Inbound;
  if (call_type == "1") ++row.Outbound;
}

void SetAverages(std::span<TStatRes> rows) {
  for (TStatRes& row : rows)
    row.AverageSeconds = row.Calls > 0 ? row.TotalSeconds / row.Calls : 0;
}

// The first row of a name wins, as a search from the top would find it.
std::unordered_map<std::string_view, TStatRes*> RowsByName(std::span<TStatRes> rows) {
  // The keys are views into each row's Name and the values point at the rows, so the rows must not
  // be moved or renamed while the map is in use.
  std::unordered_map<std::string_view, TStatRes*> by_name;
  for (TStatRes& row : rows)
    by_name.try_emplace(row.Name, &row);
  return by_name;
}

std::string TwoDigits(int n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// "hh:nn:ss" of a length in seconds, as DuringTime holds it; a day or more
// is above every stored duration.
std::string DuringTimeText(int seconds) {
  // For example, 3725 gives "01:02:05". The fixed width with leading zeros makes text order equal
  // time order, which the DuringTime comparisons rely on; "24:00:00" sorts after "23:59:59".
  if (seconds < 0) seconds = 0;
  if (seconds >= 86400) return "24:00:00";
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60);
}

StatStatement BuildCountStatement(SqlDialect dialect, const StatQuery& query) {
  const StartDateTimeRange range(query.from, query.to);
  StatStatement st{{},
                   {{"rangeFromDate", range.from_date},
                    {"rangeToDate", range.to_date},
                    {"rangeFrom", range.from},
                    {"rangeTo", range.to}}};
  const char* key = query.key == StatKey::kAgent ? "AgentName" : "Chan";
  st.sql = std::string("select ") + key + ", CallType, DuringTime from CallLogTable where " +
           dialect.StartDateTimeBetween();
  const StatFilter& f = query.filter;
  // Does two things at once: it binds the trimmed text as a pattern under `name` and returns the
  // condition that uses that name. Each name may therefore be used once per statement.
  const auto contains = [&](const char* column, const char* name, const std::string& text) {
    st.texts.emplace_back(name, dialect.ContainsPattern(TrimText(text)));
    return SqlDialect::ContainsCondition(column, name);
  };
  // With both given, a record matches on either one, unlike the other filters, which must all
  // hold. The brackets keep the "or" from swallowing the conditions around it.
  if (f.caller && f.dialed) {
    st.sql += " and (" + contains("CallerID", "caller", *f.caller) + " or " +
              contains("DTMF", "dialed", *f.dialed) + ")";
  } else if (f.caller) {
    st.sql += " and " + contains("CallerID", "caller", *f.caller);
  } else if (f.dialed) {
    st.sql += " and " + contains("DTMF", "dialed", *f.dialed);
  }
  if (f.note) st.sql += " and " + contains("CNote", "note", *f.note);
  if (f.agent) st.sql += " and " + contains("AgentName", "agent", *f.agent);
  const int directions = int{f.inbound} + int{f.outbound} + int{f.missed};
  // None or all three chosen means no condition on the type, so even a record of an unknown type
  // is read. Inbound and missed together give "CallType in (0, 2)".
  if (directions == 1 || directions == 2) {
    std::string types;
    for (const auto& [on, type] : {std::pair{f.inbound, "0"}, {f.outbound, "1"}, {f.missed, "2"}}) {
      if (!on) continue;
      if (!types.empty()) types += ", ";
      types += type;
    }
    st.sql += " and CallType in (" + types + ")";
  }
  if (f.longer_than) {
    st.texts.emplace_back("longer", DuringTimeText(*f.longer_than));
    // Both bounds include the length itself, so a limit of 60 seconds lets a call of "00:01:00"
    // through.
    st.sql += " and DuringTime >= :longer";
  }
  if (f.shorter_than) {
    st.texts.emplace_back("shorter", DuringTimeText(*f.shorter_than));
    st.sql += " and DuringTime <= :shorter";
  }
  return st;
}

}  // namespace

std::vector<TStatRes> ChannelStatRows(std::span<const int> channels) {
  std::vector<TStatRes> rows;
  rows.reserve(channels.size());
  for (const int channel : channels) {
    TStatRes row;
    row.Name = std::to_string(channel);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TStatRes> NamedStatRows(std::span<const std::string> names) {
  std::vector<TStatRes> rows(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    rows[i].Name = names[i];
  return rows;
}

bool CountChannelStatistics(soci::session& db, SqlDialect dialect, const RecordRights& rights,
                            std::string_view from, std::string_view to, std::span<TStatRes> rows) {
  const auto by_name = RowsByName(rows);
  bool done = true;
  // Rights that let nothing through leave every row at zero.
  if (auto allowed = RightsWhere(rights)) {
    try {
      const StartDateTimeRange range(from, to);
      std::string sql = "select Chan, CallType, DuringTime from CallLogTable where " +
                        dialect.StartDateTimeBetween();
      // Empty text here means rights without a limit, unlike an unset `allowed`, which skips the
      // query.
      if (!allowed->sql.empty()) sql += " and " + allowed->sql;
      soci::details::prepare_temp_type prepared = (db.prepare << sql);
      prepared, soci::use(range.from_date, "rangeFromDate"),
          soci::use(range.to_date, "rangeToDate"), soci::use(range.from, "rangeFrom"),
          soci::use(range.to, "rangeTo");
      // Taken by reference because soci::use keeps a reference to the value: `range` and `allowed`
      // must outlive the rowset that runs the statement.
      for (auto& [name, value] : allowed->texts)
        prepared, soci::use(value, name);
      for (auto& [name, value] : allowed->integers)
        prepared, soci::use(value, name);
      soci::rowset<soci::row> records(prepared);
      for (const soci::row& record : records) {
        const std::string chan = RowTextAt(record, kKey);
        const auto found = by_name.find(TrimText(chan));
        if (found == by_name.end()) continue;
        const std::string call_type = RowTextAt(record, kCallType);
        Count(*found->second, TrimText(call_type),
              TimeStrToSeconds(RowTextAt(record, kDuringTime)));
      }
    } catch (const std::exception&) {
      // Records counted before the failure stay in the rows, so false means partial numbers, not
      // empty ones.
      done = false;
    }
  }
  SetAverages(rows);
  return done;
}

std::optional<int> StrictDurationSeconds(std::string_view text) {
  text = TrimText(text);
  // Only the full eight characters pass: "01:02:05" gives 3725, while "1:02:05" is refused.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  int parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const char hi = text[static_cast<std::size_t>(i) * 3];
    const char lo = text[static_cast<std::size_t>(i) * 3 + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return std::nullopt;
    parts[i] = (hi - '0') * 10 + (lo - '0');
  }
  // The largest accepted value is "23:59:59", or 86399 seconds.
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

StatCountOutcome CountStatistics(soci::session& db, SqlDialect dialect, const StatQuery& query,
                                 std::span<TStatRes> rows, std::stop_token stop,
                                 const StatProgress& progress) {
  StatCountOutcome outcome;
  const auto by_name = RowsByName(rows);
  try {
    ReadStatRows(db, BuildCountStatement(dialect, query), 3,
                 [&](std::span<const std::string_view> record) {
                   // Checked before the record is counted, so a cancelled count holds just the
                   // records read up to then.
                   if (stop.stop_requested()) {
                     outcome.cancelled = true;
                     return false;
                   }
                   // Counts records that match no row too, so progress keeps moving when few of
                   // them belong to the rows asked for.
                   if (++outcome.rows_read % kProgressEvery == 0 && progress)
                     progress(outcome.rows_read);
                   const auto found = by_name.find(TrimText(record[kKey]));
                   if (found == by_name.end()) return true;
                   const std::string_view call_type = TrimText(record[kCallType]);
                   std::int64_t seconds = 0;
                   if (call_type != "2") {
                     // A malformed duration still counts as a call, with zero seconds. Only the
                     // first such text is kept as a sample, and missed calls are not checked,
                     // since their time is not used.
                     if (const auto parsed = StrictDurationSeconds(record[kDuringTime])) {
                       seconds = *parsed;
                     } else if (outcome.malformed++ == 0) {
                       outcome.first_malformed = std::string(record[kDuringTime]);
                     }
                   }
                   Count(*found->second, call_type, seconds);
                   return true;
                 });
    // Not reached when reading throws, so an error is not reported as a complete count.
    outcome.complete = !outcome.cancelled;
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  SetAverages(rows);
  return outcome;
}

}  // namespace kelvane::core::records
