/*
 * Reads and edits seating templates and their seat rows in a SQLite file through SOCI. The two
 * loads open the file read only and give nullopt on failure. Edits go through Write, which turns a
 * failed open or an exception into false; those that must succeed or fail as a whole go through
 * InTransaction, which itself runs inside Write. True from an edit means that its statements ran,
 * not that a row matched.
 */
#include "core/seating/seating_templates.h"

#include <exception>

#include <soci/soci.h>

#include "core/db/call_log_rows.h"
#include "core/db/small_databases.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {
namespace {

// Runs `work` on a writable connection; false when the file cannot be
// opened or the database refuses.
template <class Work>
bool Write(const std::filesystem::path& file, Work&& work) {
  const auto db = OpenSqliteFile(file);
  if (!db) return false;
  try {
    // The callback must not keep the session, which closes when this function returns.
    return work(*db);
  } catch (const std::exception&) {
    return false;
  }
}

// Runs `work` in one transaction, rolled back when it throws or fails.
template <class Work>
bool InTransaction(const std::filesystem::path& file, Work&& work) {
  return Write(file, [&work](soci::session& db) {
    // The destructor rolls back unless commit was reached, which covers both the early return and
    // an exception; Write then catches the exception.
    soci::transaction tr(db);
    if (!work(db)) return false;
    tr.commit();
    return true;
  });
}

}  // namespace

std::optional<std::vector<SeatingTemplate>> LoadTemplates(const std::filesystem::path& file) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  try {
    std::vector<SeatingTemplate> templates;
    // Rows are fetched while the loop runs, so a database error can also surface there; the loop
    // has to stay inside the try block.
    const soci::rowset<soci::row> rows = db->prepare
                                         << "select * from SeatingTempNameTable order by ID asc";
    for (const soci::row& row : rows)
      templates.push_back({RowInteger(row, "ID"), RowText(row, "TempName")});
    return templates;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

long long AddTemplate(const std::filesystem::path& file, const std::string& name) {
  // An empty name is refused before EnsureAgentsDatabase can create the file.
  if (name.empty() || !EnsureAgentsDatabase(file)) return -1;
  long long id = -1;
  const bool added = Write(file, [&](soci::session& db) {
    db << "insert into SeatingTempNameTable (TempName) values (:name)", soci::use(name);
    // The same connection: another writer's row cannot come in between.
    db << "select last_insert_rowid()", soci::into(id);
    return true;
  });
  return added ? id : -1;
}

bool RenameTemplate(const std::filesystem::path& file, long long id, const std::string& name) {
  return Write(file, [&](soci::session& db) {
    db << "update SeatingTempNameTable set TempName = :name where ID = :id", soci::use(name),
        soci::use(id);
    // An ID that is not in the table updates nothing and still gives true.
    return true;
  });
}

bool DeleteTemplate(const std::filesystem::path& file, long long id) {
  // One transaction keeps the two tables in step: a failure in the second delete brings the
  // template back too, so no seat rows are left without their template.
  return InTransaction(file, [id](soci::session& db) {
    db << "delete from SeatingTempNameTable where ID = :id", soci::use(id);
    db << "delete from SeatingDetailTable where TempID = :id", soci::use(id);
    return true;
  });
}

std::optional<std::vector<SeatRow>> LoadSeatRows(const std::filesystem::path& file, long long id) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  try {
    std::vector<SeatRow> seats;
    // The order matters to AutoSeating::Run, which stops at the first channel above the channel
    // count and would miss later rows if they were unsorted.
    const soci::rowset<soci::row> rows =
        (db->prepare << "select * from SeatingDetailTable where TempID = :id order by Chan asc",
         soci::use(id));
    for (const soci::row& row : rows) {
      seats.push_back({static_cast<int>(RowInteger(row, "Chan")), RowText(row, "LineID"),
                       RowText(row, "AgentID"), RowText(row, "AgentName"),
                       RowText(row, "Comment")});
    }
    return seats;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool AddOrDeleteSeatRow(const std::filesystem::path& file, long long id, int chan, bool add) {
  return Write(file, [&](soci::session& db) {
    if (add) {
      db << "insert into SeatingDetailTable (TempID, Chan, LineID, AgentID, AgentName, Comment) "
            "values (:id, :chan, '', '', '', '')",
          soci::use(id), soci::use(chan);
    } else {
      // Deleting a channel that has no row is not an error.
      db << "delete from SeatingDetailTable where TempID = :id and Chan = :chan", soci::use(id),
          soci::use(chan);
    }
    return true;
  });
}

bool AddEmptySeatRows(const std::filesystem::path& file, long long id, int count) {
  return InTransaction(file, [id, count](soci::session& db) {
    // Declared before the statement because soci::use binds the variable itself, not its value at
    // that moment. Each execute therefore inserts the current chan: a count of 3 gives rows 1, 2
    // and 3, and a count of 0 commits nothing and gives true.
    int chan = 0;
    soci::statement st = (db.prepare << "insert into SeatingDetailTable "
                                        "(TempID, Chan, LineID, AgentID, AgentName, Comment) "
                                        "values (:id, :chan, '', '', '', '')",
                          soci::use(id), soci::use(chan));
    for (chan = 1; chan <= count; ++chan)
      st.execute(true);
    return true;
  });
}

bool UpdateSeatRow(const std::filesystem::path& file, long long id, const SeatRow& row) {
  return Write(file, [&](soci::session& db) {
    // TempID and Chan only select the row; to move a seat to another channel, delete its row and
    // add a new one.
    db << "update SeatingDetailTable set LineID = :line, AgentID = :agent_id, "
          "AgentName = :agent_name, Comment = :comment where TempID = :id and Chan = :chan",
        soci::use(row.LineID), soci::use(row.AgentID), soci::use(row.AgentName),
        soci::use(row.Comment), soci::use(id), soci::use(row.Chan);
    return true;
  });
}

}  // namespace kelvane::core
