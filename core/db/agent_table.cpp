/*
 * Searches and edits the agent rows of a SQLite file, opening a connection for each public call.
 * The writers hand their statements to a shared transaction wrapper, which commits on success and
 * otherwise rolls back. Insert and update look for another holder of the AgentID inside that same
 * transaction, so a concurrent writer cannot add a duplicate between check and write. Insert alone
 * prepares the database first; update and delete fail when it cannot be opened.
 */
#include "core/db/agent_table.h"

#include <array>
#include <exception>
#include <string_view>

#include <soci/soci.h>

#include "core/db/call_log_rows.h"
#include "core/db/small_databases.h"
#include "core/db/sql_dialect.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {
namespace {

// Fetches by column name, so the select * in SearchAgents does not depend on the column order of
// the table.
AgentRecord AgentFromRow(const soci::row& row) {
  AgentRecord a;
  a.ID = RowInteger(row, "ID");
  a.AgentID = RowText(row, "AgentID");
  a.AgentName = RowText(row, "AgentName");
  a.DepartID = RowInteger(row, "DepartID");
  a.IPAddress = RowText(row, "IPAddress");
  a.Comment = RowText(row, "Comment");
  return a;
}

// True when another row than `self` holds the non-empty `agent_id`.
bool AgentIDTaken(soci::session& db, const std::string& agent_id, long long self) {
  // Agents without an AgentID are exempt, so several rows may have an empty one.
  if (agent_id.empty()) return false;
  int n = 0;
  db << "select count(*) from AgentTable where AgentID = :id and ID <> :self", soci::use(agent_id),
      soci::use(self), soci::into(n);
  return n > 0;
}

// Runs `write` in one immediate transaction (the duplicate check and the
// write see the same table); rolled back unless it returns kDone.
template <class Write>
AgentWrite InTransaction(soci::session& db, Write&& write) {
  try {
    // Immediate takes SQLite's write lock up front. A plain begin would start as a reader and
    // could be refused later, when the write needs the lock.
    db << "begin immediate";
  } catch (const std::exception&) {
    return AgentWrite::kFailed;
  }
  try {
    const AgentWrite result = write();
    // A commit that throws ends in the catch below and is reported as kFailed.
    db << (result == AgentWrite::kDone ? "commit" : "rollback");
    return result;
  } catch (const std::exception&) {
    // The rollback can fail too, for example when SQLite has already ended the transaction by
    // itself; the result stays kFailed.
    try {
      db << "rollback";
    } catch (const std::exception&) {
    }
    return AgentWrite::kFailed;
  }
}

}  // namespace

std::optional<std::vector<std::string>> AgentNamesByName(const std::filesystem::path& file,
                                                         long long depart_id) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  // Outside the try, so an exception does not lose the names already added.
  std::vector<std::string> names;
  try {
    soci::rowset<soci::row> rows =
        depart_id == -1 ? (db->prepare << "select AgentName from AgentTable order by AgentName asc")
                        : (db->prepare << "select AgentName from AgentTable where DepartID = :id "
                                          "order by AgentName asc",
                           soci::use(depart_id));
    for (const soci::row& row : rows)
      names.push_back(RowTextAt(row, 0));
  } catch (const std::exception&) {
    // The names read so far are kept.
  }
  return names;
}

std::optional<std::vector<AgentRecord>> SearchAgents(const std::filesystem::path& file,
                                                     const AgentSearch& search) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  // The bound values live until the statement has run.
  std::array<std::string, 3> patterns;
  // Bound only when DepartID is set, so the -1 fallback does not reach the query.
  long long depart_id = search.DepartID.value_or(-1);
  std::string sql = "select * from AgentTable";
  // The first condition applied is joined with "where" and later ones with "and"; without
  // conditions the select stays unfiltered.
  std::string_view joiner = " where ";
  try {
    soci::row row;
    soci::statement st(*db);
    st.exchange(soci::into(row));
    const auto contains = [&](const std::optional<std::string>& text, std::string_view column,
                              std::size_t slot) {
      if (!text) return;
      patterns[slot] = SqlDialect(SqlDialect::Kind::SQLite).ContainsPattern(*text);
      sql.append(joiner).append(SqlDialect::ContainsCondition(column, "p" + std::to_string(slot)));
      joiner = " and ";
      // The values are bound by position, not by name, so each use must be exchanged in the order
      // its placeholder is appended to the SQL.
      st.exchange(soci::use(patterns[slot]));
    };
    contains(search.AgentIDContains, "AgentID", 0);
    contains(search.NameContains, "AgentName", 1);
    contains(search.CommentContains, "Comment", 2);
    if (search.DepartID) {
      sql.append(joiner).append("DepartID = :depart");
      st.exchange(soci::use(depart_id));
    }
    sql += " order by DepartID asc, AgentName asc";
    // SOCI's statement needs this order: the handle, then the finished text, then the binding of
    // the values exchanged above.
    st.alloc();
    st.prepare(sql);
    st.define_and_bind();
    std::vector<AgentRecord> agents;
    // execute(true) already fetches the first row, hence the do-while; calling fetch first would
    // skip it. No match gives an empty list, not null.
    if (st.execute(true)) {
      do {
        agents.push_back(AgentFromRow(row));
      } while (st.fetch());
    }
    return agents;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

AgentWrite InsertAgent(const std::filesystem::path& file, const AgentRecord& agent) {
  if (!EnsureAgentsDatabase(file)) return AgentWrite::kFailed;
  const auto db = OpenSqliteFile(file);
  if (!db) return AgentWrite::kFailed;
  return InTransaction(*db, [&] {
    // The new row has no ID yet, so -1 is passed in place of a row to leave out.
    if (AgentIDTaken(*db, agent.AgentID, -1)) return AgentWrite::kDuplicateAgentID;
    *db << "insert into AgentTable (AgentID, AgentName, DepartID, IPAddress, Comment) "
           "values (:id, :name, :depart, :ip, :comment)",
        soci::use(agent.AgentID), soci::use(agent.AgentName), soci::use(agent.DepartID),
        soci::use(agent.IPAddress), soci::use(agent.Comment);
    return AgentWrite::kDone;
  });
}

AgentWrite UpdateAgent(const std::filesystem::path& file, const AgentRecord& agent) {
  const auto db = OpenSqliteFile(file);
  if (!db) return AgentWrite::kFailed;
  return InTransaction(*db, [&] {
    // Leaving out the agent's own row lets it keep its AgentID unchanged.
    if (AgentIDTaken(*db, agent.AgentID, agent.ID)) return AgentWrite::kDuplicateAgentID;
    soci::statement st =
        (db->prepare << "update AgentTable set AgentID = :id, AgentName = :name, "
                        "DepartID = :depart, IPAddress = :ip, Comment = :comment where ID = :key",
         soci::use(agent.AgentID), soci::use(agent.AgentName), soci::use(agent.DepartID),
         soci::use(agent.IPAddress), soci::use(agent.Comment), soci::use(agent.ID));
    st.execute(true);
    // A row deleted meanwhile was not written.
    return st.get_affected_rows() == 1 ? AgentWrite::kDone : AgentWrite::kFailed;
  });
}

std::optional<int> DeleteAgents(const std::filesystem::path& file, std::span<const long long> ids) {
  const auto db = OpenSqliteFile(file);
  if (!db) return std::nullopt;
  int deleted = 0;
  const AgentWrite result = InTransaction(*db, [&] {
    // The statement is prepared once and bound to this variable; assigning it before each execute
    // selects the next row to delete.
    long long id = 0;
    soci::statement st = (db->prepare << "delete from AgentTable where ID = :id", soci::use(id));
    for (const long long each : ids) {
      id = each;
      st.execute(true);
      // Counts rows, not ids: for ids 4, 4 and 9 with only 4 stored, the sum is 1 + 0 + 0 = 1.
      deleted += static_cast<int>(st.get_affected_rows());
    }
    return AgentWrite::kDone;
  });
  // deleted may already be above 0 when a later step throws; the rollback restored those rows, so
  // the count is dropped.
  if (result != AgentWrite::kDone) return std::nullopt;
  return deleted;
}

}  // namespace kelvane::core
