/*
 * Runs a statistics select and passes its rows one by one to a callback as text views.
 * ReadStatRows picks one of two paths by the session's backend: an SQLite session is stepped
 * through its raw handle, whose column memory the views point at directly, while another backend
 * goes through a soci rowset with the values copied into strings first. On either path the
 * callback ends the reading by returning false.
 */
#include "core/records/stat_row_reader.h"

#include <stdexcept>

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "core/db/call_log_rows.h"

namespace kelvane::core::records {
namespace {

// The embedded file's own handle when `session` is one; null for a server.
sqlite_api::sqlite3* SqliteHandle(soci::session& session) {
  if (session.get_backend() == nullptr || session.get_backend_name() != "sqlite3") return nullptr;
  return static_cast<soci::sqlite3_session_backend*>(session.get_backend())->conn_;
}

// A prepared statement of the sqlite3 API, finalized on every path.
class SqliteRows {
 public:
  SqliteRows(sqlite_api::sqlite3* file, const StatStatement& statement) : file_(file) {
    if (sqlite_api::sqlite3_prepare_v2(file, statement.sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
      Fail();
    for (const auto& [name, value] : statement.texts) {
      const int i = sqlite_api::sqlite3_bind_parameter_index(st_, (":" + name).c_str());
      // The value outlives the statement: no copy.
      if (sqlite_api::sqlite3_bind_text(st_, i, value.data(), static_cast<int>(value.size()),
                                        nullptr) != SQLITE_OK)
        Fail();
    }
  }
  ~SqliteRows() { sqlite_api::sqlite3_finalize(st_); }
  SqliteRows(const SqliteRows&) = delete;
  SqliteRows& operator=(const SqliteRows&) = delete;

  // The views that Text returned die with the next step, so a row must be used up before this is
  // called again.
  bool Step() {
    const int rc = sqlite_api::sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail();
    return false;
  }
  std::string_view Text(int column) const {
    // The text is fetched before its length: column_text may convert the value, and column_bytes
    // then gives the size of the converted text.
    const auto* text = sqlite_api::sqlite3_column_text(st_, column);
    const int size = sqlite_api::sqlite3_column_bytes(st_, column);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
  }

 private:
  [[noreturn]] void Fail() const { throw std::runtime_error(sqlite_api::sqlite3_errmsg(file_)); }

  sqlite_api::sqlite3* file_;
  sqlite_api::sqlite3_stmt* st_ = nullptr;
};

}  // namespace

void ReadStatRows(soci::session& db, const StatStatement& statement, std::size_t columns,
                  const std::function<bool(std::span<const std::string_view>)>& take) {
  std::vector<std::string_view> views(columns);
  if (sqlite_api::sqlite3* file = SqliteHandle(db)) {
    SqliteRows rows(file, statement);
    while (rows.Step()) {
      for (std::size_t c = 0; c < columns; ++c)
        views[c] = rows.Text(static_cast<int>(c));
      if (!take(views)) return;
    }
    return;
  }
  // soci binds by reference, so this copy has to live until the last row is read.
  std::vector<std::pair<std::string, std::string>> texts = statement.texts;
  soci::details::prepare_temp_type prepared = (db.prepare << statement.sql);
  for (auto& [name, value] : texts)
    prepared, soci::use(value, name);
  soci::rowset<soci::row> rows(prepared);
  std::vector<std::string> values(columns);
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    for (std::size_t c = 0; c < columns; ++c) {
      values[c] = RowTextAt(*it, c);
      // The view is taken anew for each row, since the assignment may have moved the string's
      // buffer.
      views[c] = values[c];
    }
    if (!take(views)) return;
  }
}

}  // namespace kelvane::core::records
