/*
 * Answers whether a user may reach a call record, and fetches its file path and session ID. Both
 * public functions hand Run a column list, a key condition and a row callback; Run adds the user's
 * rights to the SQL, so a forbidden row looks the same as a missing one. They ignore Run's result,
 * as an untouched `found` already means no.
 */
#include "web/record_access.h"

#include <exception>
#include <mutex>
#include <utility>

#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/records/record_rights.h"
#include "web/web_records_context.h"

namespace kelvane::web {
namespace {

using core::records::RecordRights;

// Runs "select `columns` from CallLogTable where `key_condition`" (binding
// :rkey to `key`) within `rights` and hands each row to `take` until it
// returns false. False when the rights reach nothing or the database fails.
template <class Key, class Take>
bool Run(const WebRecordsContext& context, const RecordRights& rights, std::string_view columns,
         std::string_view key_condition, Key& key, Take take) {
  // No condition at all means the rights reach nothing, whereas an empty `sql` below adds no
  // restriction.
  auto allowed = core::records::RightsWhere(rights);
  if (!allowed) return false;
  std::string sql = "select ";
  sql.append(columns).append(" from CallLogTable where ").append(key_condition);
  if (!allowed->sql.empty()) sql.append(" and ").append(allowed->sql);
  std::lock_guard lock(context.call_log.CallLogReadLock);
  if (context.call_log.ConnectReadDB() != 0) return false;
  try {
    soci::session& db = context.call_log.ReadConnection();
    soci::details::prepare_temp_type prepared = (db.prepare << sql);
    // SOCI binds by reference, so `key` and the values in `allowed` must stay alive and in place
    // until the rows are read; hence the non-const lvalue and `auto&`.
    prepared, soci::use(key, "rkey");
    for (auto& [name, value] : allowed->texts)
      prepared, soci::use(value, name);
    for (auto& [name, value] : allowed->integers)
      prepared, soci::use(value, name);
    soci::rowset<soci::row> rows(prepared);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      if (!take(*it)) break;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TextAt(const soci::row& row, std::size_t column) {
  // Reading a NULL column with row.get would throw, so NULL becomes an empty text.
  if (row.get_indicator(column) == soci::i_null) return {};
  return row.get<std::string>(column);
}

}  // namespace

std::optional<AccessibleRecord> FindAccessibleRecord(const WebRecordsContext& context,
                                                     const RecordRights& rights, int id) {
  std::optional<AccessibleRecord> found;
  int key = id;
  // The indexes given to TextAt follow the order of this column list; the callback stops after the
  // first row.
  Run(context, rights, "WaveFilePath, SeqID", "ID = :rkey", key, [&found](const soci::row& row) {
    found = AccessibleRecord{TextAt(row, 0), TextAt(row, 1)};
    return false;
  });
  return found;
}

bool HasAccessibleSeqId(const WebRecordsContext& context, const RecordRights& rights,
                        std::string_view seq_id) {
  bool found = false;
  std::string key(seq_id);
  Run(context, rights, "ID", "SeqID = :rkey", key, [&found](const soci::row&) {
    found = true;
    return false;
  });
  return found;
}

}  // namespace kelvane::web
