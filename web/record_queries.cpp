/*
 * Runs the web pages' read queries: counting a search's calls, loading one result page and listing
 * agent names. For calls, the user's rights and the search's condition are joined in a
 * WebRecordCondition, a query builder turns that into SQL with separate values, and Prepare binds
 * them. Page rows then pass through RowInfo into the search's Rows. The call queries share the
 * read connection and hold CallLogReadLock from connecting until the last row is read; the agent
 * names come from a separate SQLite file.
 */
#include "web/record_queries.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>

#include <soci/soci.h>

#include "core/accounts/user_rights.h"
#include "core/config/column_sets.h"
#include "core/config/home_folder.h"
#include "core/config/message_texts.h"
#include "core/config/time_texts.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_rows.h"
#include "core/db/sqlite_file.h"
#include "core/records/web_search_query.h"
#include "core/state/core_state.h"
#include "web/session_table.h"
#include "web/web_records_context.h"

namespace kelvane::web {
namespace {

using core::records::WebBoundSql;

// The agent names read from Agents.dat at most.
constexpr int kMaxAgentRows = 101;

// A statement of `query` on `db` with its values bound; `query` outlives it.
soci::details::prepare_temp_type Prepare(soci::session& db, WebBoundSql& query) {
  // The values are bound by reference into `query`; iterating by copy would leave the statement
  // pointing at dead locals.
  soci::details::prepare_temp_type prepared = (db.prepare << query.sql);
  for (auto& [name, value] : query.texts)
    prepared, soci::use(value, name);
  for (auto& [name, value] : query.integers)
    prepared, soci::use(value, name);
  return prepared;
}

std::string Trimmed(const soci::row& row, std::size_t column) {
  return std::string(core::TrimText(core::RowTextAt(row, column)));
}

int Int32(const soci::row& row, std::size_t column) {
  // Clamps before narrowing, so a stored 3000000000 becomes 2147483647 instead of wrapping round.
  return static_cast<int>(
      std::clamp<long long>(core::RowIntegerAt(row, column), INT32_MIN, INT32_MAX));
}

// The picture and text of a CallType; both empty for an unknown value.
void SetDirection(TRecordInfo& r, std::string_view call_type, const core::MessageTexts& texts) {
  // RowInfo passes CallType as trimmed text, so a stored 1 with blanks around it still counts as
  // outbound.
  if (call_type == "0") {
    r.DirectionPicture = "callin.gif";
    r.DirectionText = texts[core::TextId::WebInbound];
  } else if (call_type == "1") {
    r.DirectionPicture = "callout.gif";
    r.DirectionText = texts[core::TextId::WebOutbound];
  } else if (call_type == "2") {
    r.DirectionPicture = "callnoanswer.gif";
    r.DirectionText = texts[core::TextId::WebMissedCall];
  } else if (call_type == "3") {
    r.DirectionPicture = "unknowdirection.gif";
    r.DirectionText = "unknown";
  }
}

TRecordInfo RowInfo(const soci::row& row, const core::MessageTexts& texts) {
  using namespace core::records;
  // The kWebCol constants index the select list, so a column moved there must move here too.
  // RemoteName stays empty; LoadResultRows fills it when it is wanted.
  TRecordInfo r;
  r.ID = Int32(row, kWebColID);
  SetDirection(r, Trimmed(row, kWebColCallType), texts);
  r.Chan = Int32(row, kWebColChan);
  r.StartDate = Trimmed(row, kWebColStartDate);
  r.StartTime = Trimmed(row, kWebColStartTime);
  r.LineID = Trimmed(row, kWebColLineID);
  r.AgentID = Trimmed(row, kWebColAgentID);
  r.AgentName = Trimmed(row, kWebColAgentName);
  r.Rings = Int32(row, kWebColRings);
  r.CallerID = Trimmed(row, kWebColCallerID);
  r.DTMF = Trimmed(row, kWebColDTMF);
  r.DuringTime = Trimmed(row, kWebColDuringTime);
  r.WaveFilePath = Trimmed(row, kWebColWaveFilePath);
  r.SeqID = Trimmed(row, kWebColSeqID);
  r.MaxScore = Int32(row, kWebColMaxScore);
  r.TestScore = core::RowRealAt(row, kWebColTestScore);
  r.TestGrade = core::RowRealAt(row, kWebColTestGrade);
  return r;
}

// The phone book's name of the other party: the caller of inbound and
// missed calls, the dialled number of the others.
std::string RemoteName(core::CoreState& state, const TRecordInfo& r, std::string_view call_type) {
  // Type "2" looks up CallerID, while "1", "3" and unknown types look up DTMF.
  const bool by_caller = call_type == "0" || call_type == "2";
  const std::string& number = by_caller ? r.CallerID : r.DTMF;
  if (number.empty()) return {};
  return std::string(core::TrimText(state.LookupCallerName(number)));
}

}  // namespace

core::records::RecordRights RecordRightsOf(const WebRecordsContext& context,
                                           const core::AMyUserRights& rights) {
  // The mode is loaded on every call, so a changed setting applies to the next rights built here.
  return core::records::RecordRights::OfWebUser(rights, context.state.AgentRightsMode.load());
}

int CountMatchingCalls(const WebRecordsContext& context,
                       const core::records::WebRecordCondition& condition) {
  core::CallLogDb& db = context.call_log;
  std::lock_guard lock(db.CallLogReadLock);
  // -1 stands for a database failure, 0 for no match or for a condition that yields no query.
  // HandleDelete sets the page count to 0 for either.
  if (db.ConnectReadDB() != 0) return -1;
  auto query = core::records::WebCountQuery(condition, db.ReadDialect());
  if (!query) return 0;
  try {
    soci::rowset<soci::row> rows(Prepare(db.ReadConnection(), *query));
    // A count yields one row, so the loop returns on its first pass.
    for (const soci::row& row : rows)
      return Int32(row, 0);
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

void LoadResultRows(const WebRecordsContext& context, const core::records::RecordRights& rights,
                    WebSearchState& search, int page_size, int page) {
  // Cleared before any early return, so a failure leaves an empty page rather than the rows of the
  // previous one.
  search.Rows.clear();
  if (page_size < 1 || page < 1) return;
  const auto texts = context.state.Texts.get();
  // A phone book lookup per row is spent just when the book is enabled and the caller ID or DTMF
  // column is shown.
  const bool remote_names = context.state.SystemSettings.get()->FuncControl.PhoneBookEnable &&
                            (context.state.IsMonColumnShown(core::mon_column::kCallerID) ||
                             context.state.IsMonColumnShown(core::mon_column::kDtmf));
  core::CallLogDb& db = context.call_log;
  std::lock_guard lock(db.CallLogReadLock);
  if (db.ConnectReadDB() != 0) return;
  auto query =
      core::records::WebPageQuery(core::records::WebRecordCondition(rights, search.Condition),
                                  search.Order, page_size, page, db.ReadDialect());
  if (!query) return;
  try {
    soci::rowset<soci::row> rows(Prepare(db.ReadConnection(), *query));
    for (const soci::row& row : rows) {
      TRecordInfo r = RowInfo(row, *texts);
      if (remote_names)
        r.RemoteName = RemoteName(context.state, r, Trimmed(row, core::records::kWebColCallType));
      search.Rows.push_back(std::move(r));
      // Caps Rows at one page whatever the query returns; the cast keeps its value because
      // `page_size` is at least 1 here.
      if (search.Rows.size() >= static_cast<std::size_t>(page_size)) break;
    }
  } catch (const std::exception&) {
    // The rows read so far stay.
  }
}

std::vector<std::string> LoadAgentNames(const WebRecordsContext& context,
                                        const core::AMyUserRights& rights) {
  std::vector<std::string> names;
  const int mode = context.state.AgentRightsMode.load();
  // Names are offered just in mode 1; in other modes the list is empty and the file is not opened.
  if (mode != 1) return names;
  const auto file = context.state.AppDir / core::kSystemFolder / "Agents.dat";
  // With `ec`, a file system error counts as a missing file instead of throwing.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return names;
  const auto db = core::OpenSqliteFile(file, nullptr, true);
  if (!db) return names;
  try {
    soci::rowset<soci::row> rows =
        (db->prepare << "select distinct AgentName from AgentTable where AgentName is not null "
                        "and AgentName <> '' order by AgentName asc limit "
                     << kMaxAgentRows);
    for (const soci::row& row : rows) {
      std::string name = core::RowTextAt(row, 0);
      // The limit in the SQL counts names before this check, so a restricted user may get fewer
      // than kMaxAgentRows.
      if (!name.empty() && core::IsAgentAllowed(&rights, name, mode))
        names.push_back(std::move(name));
    }
  } catch (const std::exception&) {
    // The names read so far stay.
  }
  return names;
}

}  // namespace kelvane::web
