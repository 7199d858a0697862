#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sql_dialect.h"
#include "core/records/record_rights.h"

namespace soci {
class session;
}

namespace kelvane::core::records {

// One row of the call totals per channel or per agent.
struct TStatRes {
  std::string Name;  // the channel number as text, or the agent name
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
// A row of zeros per name, in the order given.
std::vector<TStatRes> NamedStatRows(std::span<const std::string> names);

// Adds the call records that `rights` let through and whose joined StartDate
// and StartTime lie between `from` and `to` ("yyyy-mm-ddhh:nn:ss", both
// included) to the rows of their channels (Chan as text equal to a row's Name; records of other
// channels are skipped): a record of CallType 2 counts only as missed; any
// other counts as a call with its DuringTime ("hh:nn:ss", TimeStrToSeconds)
// and CallType 0 also as inbound, 1 as outbound. Then sets the averages.
// False when the database fails: the rows keep what was counted before,
// which the caller must not show as the period's totals.
bool CountChannelStatistics(soci::session& db, SqlDialect dialect, const RecordRights& rights,
                            std::string_view from, std::string_view to, std::span<TStatRes> rows);

// What the records are counted by.
enum class StatKey { kChannel, kAgent };

// The optional conditions of a count. Texts are matched trimmed, as
// "contains", literally; an empty optional is no condition.
struct StatFilter {
  std::optional<std::string> caller;  // CallerID; with `dialed` too: either matches
  std::optional<std::string> dialed;  // DTMF
  std::optional<std::string> note;    // CNote
  std::optional<std::string> agent;   // AgentName
  // CallType 0, 1 and 2; one or two of them restrict the records to those.
  bool inbound = false;
  bool outbound = false;
  bool missed = false;
  std::optional<int> longer_than;   // seconds: DuringTime at least this long
  std::optional<int> shorter_than;  // seconds: DuringTime at most this long
};

struct StatQuery {
  std::string from;  // "yyyy-mm-ddhh:nn:ss", included
  std::string to;    // likewise
  StatKey key = StatKey::kChannel;
  StatFilter filter;
};

// How a count ended. Only `complete` figures are the period's totals.
struct StatCountOutcome {
  bool complete = false;        // every record was read
  bool cancelled = false;       // stopped on request
  std::size_t rows_read = 0;    // records read (counted or not)
  std::size_t malformed = 0;    // counted records whose DuringTime is no "hh:nn:ss"
  std::string first_malformed;  // the first such DuringTime text
  std::string error;            // the driver's message when the database failed
};

// Called now and then from the counting thread with the records read so far.
using StatProgress = std::function<void(std::size_t rows_read)>;

// Counts as CountChannelStatistics does, by channel (Chan as text) or by the
// trimmed AgentName, with the conditions of `query`; the first row of a name
// takes its records. A DuringTime that is not a time of day ("hh:nn:ss",
// hours below 24) counts 0 seconds and is reported in `malformed`. `stop` is
// checked before every record. Never throws.
StatCountOutcome CountStatistics(soci::session& db, SqlDialect dialect, const StatQuery& query,
                                 std::span<TStatRes> rows, std::stop_token stop = {},
                                 const StatProgress& progress = {});

// The seconds of a duration "hh:nn:ss" whose hours are below 24; empty for
// any other text.
std::optional<int> StrictDurationSeconds(std::string_view text);

}  // namespace kelvane::core::records
