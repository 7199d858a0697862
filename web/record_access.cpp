#include "web/record_access.h"

#include <exception>
#include <mutex>
#include <utility>

#include <soci/soci.h>

#include "core/accounts/user_rights.h"
#include "core/db/call_log_db.h"
#include "core/records/web_search_condition.h"
#include "core/records/web_search_query.h"
#include "core/state/core_state.h"
#include "web/web_records_context.h"

namespace kelvane::web {
namespace {

// `key_condition` (binding :rkey) and the rights' conditions of `rights`;
// empty when the rights reach nothing.
std::optional<core::records::WebBoundSql> AccessQuery(const WebRecordsContext& context,
                                                      const core::AMyUserRights& rights,
                                                      core::SqlDialect dialect,
                                                      std::string_view columns,
                                                      std::string_view key_condition) {
  const auto condition =
      core::records::RightsCondition(rights, context.state.AgentRightsMode.load());
  auto where = core::records::WebConditionWhere(condition, dialect);
  if (!where) return std::nullopt;
  core::records::WebBoundSql query = std::move(*where);
  std::string sql = "select ";
  sql.append(columns).append(" from CallLogTable where ").append(key_condition);
  if (!query.sql.empty()) sql.append(" and (").append(query.sql).append(")");
  query.sql = std::move(sql);
  return query;
}

// Runs the access query of `rights` for `columns` with `key_condition`
// binding :rkey to `key`, and hands each row to `take` until it returns
// false. False when the rights reach nothing or the database fails.
template <class Key, class Take>
bool Run(const WebRecordsContext& context, const core::AMyUserRights& rights,
         std::string_view columns, std::string_view key_condition, Key& key, Take take) {
  if (rights.ChannelScope == 0 && rights.AgentScope == 0) return false;
  std::lock_guard lock(context.call_log.CallLogReadLock);
  if (context.call_log.ConnectReadDB() != 0) return false;
  // The dialect is the connection's, known once it is connected.
  auto query = AccessQuery(context, rights, context.call_log.ReadDialect(), columns, key_condition);
  if (!query) return false;
  try {
    soci::session& db = context.call_log.ReadConnection();
    soci::details::prepare_temp_type prepared = (db.prepare << query->sql);
    prepared, soci::use(key, "rkey");
    for (auto& [name, value] : query->texts)
      prepared, soci::use(value, name);
    for (auto& [name, value] : query->integers)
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
  if (row.get_indicator(column) == soci::i_null) return {};
  return row.get<std::string>(column);
}

}  // namespace

std::optional<AccessibleRecord> FindAccessibleRecord(const WebRecordsContext& context,
                                                     const core::AMyUserRights& rights, int id) {
  std::optional<AccessibleRecord> found;
  int key = id;
  Run(context, rights, "WaveFilePath, SeqID", "ID = :rkey", key, [&found](const soci::row& row) {
    found = AccessibleRecord{TextAt(row, 0), TextAt(row, 1)};
    return false;
  });
  return found;
}

bool HasAccessibleSeqId(const WebRecordsContext& context, const core::AMyUserRights& rights,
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
