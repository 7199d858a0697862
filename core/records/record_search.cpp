/*
 * Runs a record search and streams the matches to a sink in batches. RunRecordSearch holds the
 * database lock, builds the query and reads it either through the SQLite API, for an embedded
 * file, or through SOCI, for a server. Both readers pass each row as a record to the same
 * callback, which checks for a stop request, applies the line filter, looks up the caller name and
 * feeds the batcher. Errors inside the readers travel as exceptions and become a status in the
 * outcome, so rows read before a failure are still delivered.
 */
#include "core/records/record_search.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "core/config/time_texts.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_rows.h"
#include "core/db/phone_book_matcher.h"
#include "core/records/line_filter_matcher.h"
#include "core/records/search_query.h"

namespace kelvane::core::records {
namespace {

// The trimmed view points into the text itself, so the offset is taken before the erase and only
// the view's size is used after it. With two leading blanks and one trailing, "  ab " is cut to
// "ab " and then to "ab".
std::string TrimmedText(const soci::row& row, SearchColumn column) {
  std::string text = RowTextAt(row, column);
  const std::string_view trimmed = TrimText(text);
  if (trimmed.size() != text.size()) {
    text.erase(0, static_cast<std::size_t>(trimmed.data() - text.data()));
    text.resize(trimmed.size());
  }
  return text;
}

// Values outside the 32-bit range are clamped, not wrapped: 3000000000 becomes 2147483647.
std::int32_t Int32(const soci::row& row, SearchColumn column) {
  const long long v = RowIntegerAt(row, column);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// The record of a row of a search statement (columns by SearchColumn).
ACallLogInfo RecordFromRow(const soci::row& row) {
  // CallerName is not read from the row; the callback in RunRecordSearch fills it once the record
  // has passed the line filter.
  ACallLogInfo r;
  r.ID = Int32(row, kColID);
  r.LineID = TrimmedText(row, kColLineID);
  r.Chan = Int32(row, kColChan);
  r.AgentID = TrimmedText(row, kColAgentID);
  r.AgentName = TrimmedText(row, kColAgentName);
  r.StartDate = TrimmedText(row, kColStartDate);
  r.StartTime = TrimmedText(row, kColStartTime);
  r.DuringTime = TrimmedText(row, kColDuringTime);
  r.CallerID = TrimmedText(row, kColCallerID);
  r.DTMF = TrimmedText(row, kColDTMF);
  r.WaveFilePath = TrimmedText(row, kColWaveFilePath);
  r.CNote = TrimmedText(row, kColCNote);
  r.CallType = Int32(row, kColCallType);
  r.Rings = Int32(row, kColRings);
  r.VIFlag = Int32(row, kColVIFlag);
  r.BackUpFlag = Int32(row, kColBackUpFlag);
  r.SeqID = TrimmedText(row, kColSeqID);
  r.VerID = Int32(row, kColVerID);
  r.RingSecs = Int32(row, kColRingSecs);
  r.TestScore = RowRealAt(row, kColTestScore);
  r.MaxScore = Int32(row, kColMaxScore);
  r.TestGrade = RowRealAt(row, kColTestGrade);
  return r;
}

// Collects records and hands them to the sink batch by batch.
class Batcher {
 public:
  // Keeps a reference to the sink, which must therefore outlive the batcher. A batch size of 0
  // counts as 1.
  Batcher(const SearchBatchSink& sink, SearchBatching batching)
      : sink_(sink), batching_(batching), limit_(std::max<std::size_t>(batching.first, 1)) {
    batch_.reserve(limit_);
  }
  void Add(ACallLogInfo&& record) {
    batch_.push_back(std::move(record));
    if (batch_.size() >= limit_) Flush();
  }
  // Also called once after the last row, for the remainder: with sizes 200 and 5000, 5300 records
  // go out as 200, 5000 and 100. An empty batch never reaches the sink.
  void Flush() {
    if (batch_.empty()) return;
    // Counted before the hand-over, because the sink may take the vector's contents.
    delivered_ += batch_.size();
    if (sink_) sink_(std::move(batch_));
    limit_ = std::max<std::size_t>(batching_.later, 1);
    // The sink receives an rvalue but need not empty it, so the batch is reset here before it is
    // filled again.
    batch_ = {};
    batch_.reserve(limit_);
  }
  std::size_t delivered() const { return delivered_; }

 private:
  const SearchBatchSink& sink_;
  const SearchBatching batching_;
  std::size_t limit_;
  std::vector<ACallLogInfo> batch_;
  std::size_t delivered_ = 0;
};

// The embedded file's own handle when `session` is one; null for a server.
sqlite_api::sqlite3* SqliteHandle(soci::session& session) {
  // The name check is what makes the downcast below valid; another backend has no such handle.
  if (session.get_backend() == nullptr || session.get_backend_name() != "sqlite3") return nullptr;
  return static_cast<soci::sqlite3_session_backend*>(session.get_backend())->conn_;
}

// Prepared statement of the sqlite3 API, finalized on every path.
class SqliteStatement {
 public:
  SqliteStatement(sqlite_api::sqlite3* file, const std::string& sql) : file_(file) {
    // The destructor does not run when a constructor throws, but a failed prepare leaves the
    // statement pointer null, so nothing leaks.
    if (sqlite_api::sqlite3_prepare_v2(file, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) Fail();
  }
  ~SqliteStatement() { sqlite_api::sqlite3_finalize(st_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void Bind(const std::string& name, const std::string& value) {
    // A name that the statement does not contain gives index 0, which SQLite refuses to bind, so a
    // mismatch between query text and values throws instead of being ignored.
    const int i = Index(name);
    if (sqlite_api::sqlite3_bind_text(st_, i, value.data(), static_cast<int>(value.size()),
                                      nullptr) != SQLITE_OK)  // the value outlives the statement
      Fail();
  }
  void Bind(const std::string& name, int value) {
    if (sqlite_api::sqlite3_bind_int(st_, Index(name), value) != SQLITE_OK) Fail();
  }
  // True with a row, false at the end.
  bool Step() {
    const int rc = sqlite_api::sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail();
    return false;
  }
  std::string Text(int column) const {
    // The text is fetched before its size, so that the size is that of the UTF-8 form. The pointer
    // is good only until the next step, hence the copy returned; NULL becomes an empty string.
    const auto* text = sqlite_api::sqlite3_column_text(st_, column);
    const int size = sqlite_api::sqlite3_column_bytes(st_, column);
    if (text == nullptr) return {};
    const std::string_view trimmed = TrimText(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)));
    return std::string(trimmed);
  }
  std::int32_t Int32(int column) const {
    const long long v = sqlite_api::sqlite3_column_int64(st_, column);
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  }
  double Real(int column) const { return sqlite_api::sqlite3_column_double(st_, column); }

 private:
  int Index(const std::string& name) const {
    // Query values carry their names without the colon that SQLite counts as part of a parameter's
    // name.
    return sqlite_api::sqlite3_bind_parameter_index(st_, (":" + name).c_str());
  }
  // The message belongs to the connection's latest call, so it must be read before another call is
  // made on that file.
  [[noreturn]] void Fail() const { throw std::runtime_error(sqlite_api::sqlite3_errmsg(file_)); }

  sqlite_api::sqlite3* file_;
  sqlite_api::sqlite3_stmt* st_ = nullptr;
};

// The rows of `query` on the embedded file, read through SQLite itself: a
// generic row of the database layer costs several times what SQLite does.
// Gives each record to `take` until it returns false. Throws on failure.
template <class Take>
void ReadSqlite(sqlite_api::sqlite3* file, const SearchQuery& query, Take& take) {
  SqliteStatement st(file, query.sql);
  // The texts are bound without a copy, so the query must stay alive and unchanged until the
  // statement is finalized.
  for (const auto& [name, value] : query.texts)
    st.Bind(name, value);
  for (const auto& [name, value] : query.integers)
    st.Bind(name, value);
  while (st.Step()) {
    // The SearchColumn values serve as column positions, so the select list must keep their order.
    ACallLogInfo r;
    r.ID = st.Int32(kColID);
    r.LineID = st.Text(kColLineID);
    r.Chan = st.Int32(kColChan);
    r.AgentID = st.Text(kColAgentID);
    r.AgentName = st.Text(kColAgentName);
    r.StartDate = st.Text(kColStartDate);
    r.StartTime = st.Text(kColStartTime);
    r.DuringTime = st.Text(kColDuringTime);
    r.CallerID = st.Text(kColCallerID);
    r.DTMF = st.Text(kColDTMF);
    r.WaveFilePath = st.Text(kColWaveFilePath);
    r.CNote = st.Text(kColCNote);
    r.CallType = st.Int32(kColCallType);
    r.Rings = st.Int32(kColRings);
    r.VIFlag = st.Int32(kColVIFlag);
    r.BackUpFlag = st.Int32(kColBackUpFlag);
    r.SeqID = st.Text(kColSeqID);
    r.VerID = st.Int32(kColVerID);
    r.RingSecs = st.Int32(kColRingSecs);
    r.TestScore = st.Real(kColTestScore);
    r.MaxScore = st.Int32(kColMaxScore);
    r.TestGrade = st.Real(kColTestGrade);
    if (!take(std::move(r))) return;
  }
}

// The same through the database layer, for a server.
template <class Take>
void ReadSoci(soci::session& session, SearchQuery query, Take& take) {
  // The query is taken by value because SOCI binds references to its variables; this copy keeps
  // them in place while the rows are fetched.
  soci::details::prepare_temp_type prepared = (session.prepare << query.sql);
  for (auto& [name, value] : query.texts)
    prepared, soci::use(value, name);
  for (auto& [name, value] : query.integers)
    prepared, soci::use(value, name);
  soci::rowset<soci::row> rows(prepared);
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (!take(RecordFromRow(*it))) return;
  }
}

// Reads the first ten characters as a date and ignores what follows. "2024-3-5" is too short, and
// "2024-02-30" is refused because that day does not exist.
std::optional<std::chrono::sys_days> DateOf(const std::string& text) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (text.size() < 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m),
                                         std::chrono::day(d)};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

// On an empty table min and max still return one row, holding NULL; it reads as empty text and so
// gives no date.
std::optional<std::chrono::sys_days> EdgeDate(sqlite_api::sqlite3* file, const char* sql) {
  SqliteStatement st(file, sql);
  if (!st.Step()) return std::nullopt;
  return DateOf(st.Text(0));
}

// Whether `period` spans more than a quarter of the days between the
// table's first and last record: reading the whole table in ID order is
// then faster than reading the period through the date index and sorting it.
// Both ends come from the date index at once.
bool CoversMostOfTheTable(sqlite_api::sqlite3* file, const SearchPeriod& period) {
  const auto first = EdgeDate(file, "select min(StartDate) from CallLogTable");
  const auto last = EdgeDate(file, "select max(StartDate) from CallLogTable");
  if (!first || !last || *last < *first) return false;
  // The period is cut to the table's own dates first, so an open-ended search is not measured by
  // days that hold no records.
  const std::chrono::sys_days from = std::max(std::chrono::sys_days(period.from.date), *first);
  const std::chrono::sys_days to = std::min(std::chrono::sys_days(period.to.date), *last);
  if (to < from) return false;
  // Both ends count as days. For a table spanning 100 days the limit is 25: a period of 26 days
  // scans, one of 25 does not. Under four days the limit is 0, so one shared day is enough.
  return (to - from).count() + 1 > ((*last - *first).count() + 1) / 4;
}

}  // namespace

std::string SearchCallerName(const ACallLogInfo& r, const PhoneBookMatcher* phone_book) {
  if (phone_book == nullptr) return {};
  const bool by_caller = r.CallType == 0 || r.CallType == 2;
  const std::string& number = by_caller ? r.CallerID : r.DTMF;
  if (number.empty()) return {};
  return std::string(TrimText(phone_book->Lookup(number)));
}

SearchOutcome RunRecordSearch(CallLogDb& db, const SearchConditions& conditions,
                              const PhoneBookMatcher* phone_book, const SearchBatchSink& sink,
                              std::stop_token stop, SearchBatching batching) {
  using Status = SearchOutcome::Status;
  SearchOutcome outcome;
  const LineFilterMatcher line_filter(conditions.line_filter);
  Batcher batcher(sink, batching);
  // Returning false ends the reading; a row that fails the filter returns true, so that the search
  // goes on. The phone book is asked only for rows that are kept.
  auto take = [&](ACallLogInfo&& record) {
    if (stop.stop_requested()) {
      outcome.status = Status::kCancelled;
      return false;
    }
    if (line_filter.Passes(record)) {
      record.CallerName = SearchCallerName(record, phone_book);
      batcher.Add(std::move(record));
    }
    return true;
  };
  {
    std::lock_guard lock(db.CallLogDbLock);
    if (db.ConnectCallLogDB() != 0) return {Status::kNoConnection, 0, {}};
    try {
      if (sqlite_api::sqlite3* file = SqliteHandle(db.Connection())) {
        // This probe runs inside the try as well, so its failure is reported as a failed query.
        const bool scan = CoversMostOfTheTable(file, conditions.period);
        ReadSqlite(file, BuildSearchQuery(conditions, db.Dialect(), scan), take);
      } else {
        ReadSoci(db.Connection(), BuildSearchQuery(conditions, db.Dialect()), take);
      }
    } catch (const std::exception& e) {
      outcome.status = Status::kQueryFailed;
      outcome.error = e.what();
    }
    // Reached after success, failure and cancellation alike, so records already collected are
    // delivered. It must come before the row count is read below.
    batcher.Flush();
  }
  outcome.rows = batcher.delivered();
  return outcome;
}

}  // namespace kelvane::core::records
