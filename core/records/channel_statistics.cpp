#include "core/records/channel_statistics.h"

#include <exception>
#include <unordered_map>

#include <soci/soci.h>

#include "core/config/time_texts.h"
#include "core/db/call_log_rows.h"

namespace kelvane::core::records {
namespace {

enum Column { kChan, kCallType, kDuringTime };

void Count(TStatRes& row, std::string_view call_type, std::string_view during) {
  if (call_type == "2") {
    ++row.Missed;
    return;
  }
  ++row.Calls;
  row.TotalSeconds += TimeStrToSeconds(during);
  if (call_type == "0") ++row.Inbound;
  if (call_type == "1") ++row.Outbound;
}

void SetAverages(std::span<TStatRes> rows) {
  for (TStatRes& row : rows)
    row.AverageSeconds = row.Calls > 0 ? row.TotalSeconds / row.Calls : 0;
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

bool CountChannelStatistics(soci::session& db, SqlDialect dialect, std::string_view from,
                            std::string_view to, std::span<TStatRes> rows) {
  // The first row of a name wins, as a search from the top would find it.
  std::unordered_map<std::string_view, TStatRes*> by_name;
  for (TStatRes& row : rows)
    by_name.try_emplace(row.Name, &row);

  bool done = true;
  try {
    const StartDateTimeRange range(from, to);
    soci::rowset<soci::row> records =
        (db.prepare << "select Chan, CallType, DuringTime from CallLogTable where " +
                           dialect.StartDateTimeBetween(),
         soci::use(range.from_date, "rangeFromDate"), soci::use(range.to_date, "rangeToDate"),
         soci::use(range.from, "rangeFrom"), soci::use(range.to, "rangeTo"));
    for (const soci::row& record : records) {
      const std::string chan = RowTextAt(record, kChan);
      const auto found = by_name.find(TrimText(chan));
      if (found == by_name.end()) continue;
      const std::string call_type = RowTextAt(record, kCallType);
      Count(*found->second, TrimText(call_type), RowTextAt(record, kDuringTime));
    }
  } catch (const std::exception&) {
    done = false;
  }
  SetAverages(rows);
  return done;
}

}  // namespace kelvane::core::records
