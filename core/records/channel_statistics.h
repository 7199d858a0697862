#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sql_dialect.h"

namespace soci {
class session;
}

namespace kelvane::core::records {

// One row of the call totals per channel.
struct TStatRes {
  std::string Name;  // the channel number as text
  int Calls = 0;     // every record but the missed calls
  int Inbound = 0;
  int Outbound = 0;
  int Missed = 0;
  std::int64_t TotalSeconds = 0;    // the recorded length of the calls
  std::int64_t AverageSeconds = 0;  // TotalSeconds / Calls, without remainder; 0 without calls

  friend bool operator==(const TStatRes&, const TStatRes&) = default;
};

// A row of zeros per channel, named by its number, in the order given.
std::vector<TStatRes> ChannelStatRows(std::span<const int> channels);

// Adds the call records whose joined StartDate and StartTime lie between
// `from` and `to` ("yyyy-mm-ddhh:nn:ss", both included) to the rows of
// their channels (Chan as text equal to a row's Name; records of other
// channels are skipped): a record of CallType 2 counts only as missed; any
// other counts as a call with its DuringTime ("hh:nn:ss", TimeStrToSeconds)
// and CallType 0 also as inbound, 1 as outbound. Then sets the averages.
// False when the database fails: the rows keep what was counted before,
// which the caller must not show as the period's totals.
bool CountChannelStatistics(soci::session& db, SqlDialect dialect, std::string_view from,
                            std::string_view to, std::span<TStatRes> rows);

}  // namespace kelvane::core::records
