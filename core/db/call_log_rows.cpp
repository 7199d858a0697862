/*
 * Turns rows of CallLogTable into records and records into rows, for whichever database the
 * session is connected to. Reading looks up each column by name and converts from the type the
 * driver reports, so differing column types end in the same record fields. Writing goes through
 * PrepareInsert, which builds one insert for one or more rows and binds it to records in memory;
 * InsertRows repeats such a statement by overwriting the bound records. The functions that check
 * for duplicates do so in the same transaction as the insert. Driver errors pass through to the
 * caller, and an uncommitted transaction rolls back on the way out.
 */
#include "call_log_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include <soci/soci.h>

namespace kelvane::core {
namespace {

// Column position by name, compared without case (servers differ in the
// case they report names in); npos when absent.
std::size_t ColumnIndex(const soci::row& row, std::string_view column) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string& name = row.get_properties(i).get_name();
    // Equal lengths are required first, which also keeps column[k] within bounds in the loop
    // below.
    if (name.size() != column.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(name[k])) ==
             std::tolower(static_cast<unsigned char>(column[k]));
    }
    if (same) return i;
  }
  // npos is larger than any row size, so the Row...At functions treat an absent column like a
  // position past the end and return their empty value.
  return std::string::npos;
}

// Clamps instead of cutting off high bits: 3,000,000,000 becomes 2147483647, not a negative
// number.
std::int32_t ToInt32(long long v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::string RowTextAt(const soci::row& row, std::size_t i) {
  // The size test must come first: for an absent column `i` is npos, and get_indicator may not be
  // asked about it.
  if (i >= row.size() || row.get_indicator(i) == soci::i_null) return {};
  // row.get<T> throws when T does not fit the column's reported type, so each type is fetched as
  // itself and converted afterwards. Types not listed, such as dates, read as empty text.
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_string:
      return row.get<std::string>(i);
    case soci::dt_integer:
      return std::to_string(row.get<int>(i));
    case soci::dt_long_long:
      return std::to_string(row.get<long long>(i));
    case soci::dt_unsigned_long_long:
      return std::to_string(row.get<unsigned long long>(i));
    case soci::dt_double: {
      char buf[64];
      // to_chars writes the shortest text that reads back as the same double, independent of
      // locale: 2.5 gives "2.5".
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, row.get<double>(i));
      return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    default:
      return {};
  }
}

long long RowIntegerAt(const soci::row& row, std::size_t i) {
  if (i >= row.size() || row.get_indicator(i) == soci::i_null) return 0;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return row.get<long long>(i);
    case soci::dt_unsigned_long_long:
      return static_cast<long long>(row.get<unsigned long long>(i));
    case soci::dt_double: {
      const double d = row.get<double>(i);
      // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN
      // and infinity give 0, as llround has no defined result for them.
      return std::isfinite(d) ? std::llround(d) : 0;
    }
    case soci::dt_string: {
      const std::string s = row.get<std::string>(i);
      long long v = 0;
      // Takes the leading number and ignores the rest: "12abc" gives 12. `v` keeps its 0 when the
      // text starts with something else, a space or plus sign included, or when the number does
      // not fit.
      std::from_chars(s.data(), s.data() + s.size(), v);
      return v;
    }
    default:
      return 0;
  }
}

double RowRealAt(const soci::row& row, std::size_t i) {
  if (i >= row.size() || row.get_indicator(i) == soci::i_null) return 0;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_double:
      return row.get<double>(i);
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return static_cast<double>(row.get<long long>(i));
    case soci::dt_unsigned_long_long:
      return static_cast<double>(row.get<unsigned long long>(i));
    case soci::dt_string: {
      const std::string s = row.get<std::string>(i);
      double v = 0;
      // Reads the leading number with a decimal point whatever the locale: "3.5x" gives 3.5, and
      // text without a leading number leaves 0.
      std::from_chars(s.data(), s.data() + s.size(), v);
      return v;
    }
    default:
      return 0;
  }
}

std::string RowText(const soci::row& row, std::string_view column) {
  return RowTextAt(row, ColumnIndex(row, column));
}

long long RowInteger(const soci::row& row, std::string_view column) {
  return RowIntegerAt(row, ColumnIndex(row, column));
}

double RowReal(const soci::row& row, std::string_view column) {
  return RowRealAt(row, ColumnIndex(row, column));
}

// Each field is found by name, so the order of the table's columns does not matter and extra
// columns are ignored.
ACallLogInfo CallLogFromRow(const soci::row& row) {
  ACallLogInfo r;
  r.ID = ToInt32(RowInteger(row, "ID"));
  r.LineID = RowText(row, "LineID");
  r.Chan = ToInt32(RowInteger(row, "Chan"));
  r.AgentID = RowText(row, "AgentID");
  r.AgentName = RowText(row, "AgentName");
  r.StartDate = RowText(row, "StartDate");
  r.StartTime = RowText(row, "StartTime");
  r.DuringTime = RowText(row, "DuringTime");
  r.CallerID = RowText(row, "CallerID");
  r.DTMF = RowText(row, "DTMF");
  r.WaveFilePath = RowText(row, "WaveFilePath");
  r.CNote = RowText(row, "CNote");
  r.CallType = ToInt32(RowInteger(row, "CallType"));
  r.Rings = ToInt32(RowInteger(row, "Rings"));
  r.VIFlag = ToInt32(RowInteger(row, "VIFlag"));
  r.BackUpFlag = ToInt32(RowInteger(row, "BackUpFlag"));
  r.SeqID = RowText(row, "SeqID");
  r.VerID = ToInt32(RowInteger(row, "VerID"));
  r.RingSecs = ToInt32(RowInteger(row, "RingSecs"));
  r.MaxScore = ToInt32(RowInteger(row, "MaxScore"));
  r.TestScore = RowReal(row, "TestScore");
  r.TestGrade = RowReal(row, "TestGrade");
  return r;
}

namespace {

// ID is not among them, since the database assigns it. The number must agree with kNames and
// BindColumns, and it is also what RowsPerInsert is given to work out how many rows fit in a
// statement.
constexpr int kInsertColumns = 21;

// The 21 columns LineID .. TestGrade of `r`, bound under the column names
// followed by `suffix`.
void BindColumns(soci::statement& st, const ACallLogInfo& r, const std::string& suffix) {
  // soci::use keeps a reference, not a copy, so `r` must stay at its address for as long as the
  // statement is executed. The order here is that of kNames.
  st.exchange(soci::use(r.LineID, "LineID" + suffix));
  st.exchange(soci::use(r.Chan, "Chan" + suffix));
  st.exchange(soci::use(r.AgentID, "AgentID" + suffix));
  st.exchange(soci::use(r.AgentName, "AgentName" + suffix));
  st.exchange(soci::use(r.StartDate, "StartDate" + suffix));
  st.exchange(soci::use(r.StartTime, "StartTime" + suffix));
  st.exchange(soci::use(r.DuringTime, "DuringTime" + suffix));
  st.exchange(soci::use(r.CallerID, "CallerID" + suffix));
  st.exchange(soci::use(r.DTMF, "DTMF" + suffix));
  st.exchange(soci::use(r.WaveFilePath, "WaveFilePath" + suffix));
  st.exchange(soci::use(r.CNote, "CNote" + suffix));
  st.exchange(soci::use(r.CallType, "CallType" + suffix));
  st.exchange(soci::use(r.Rings, "Rings" + suffix));
  st.exchange(soci::use(r.VIFlag, "VIFlag" + suffix));
  st.exchange(soci::use(r.BackUpFlag, "BackUpFlag" + suffix));
  st.exchange(soci::use(r.SeqID, "SeqID" + suffix));
  st.exchange(soci::use(r.VerID, "VerID" + suffix));
  st.exchange(soci::use(r.RingSecs, "RingSecs" + suffix));
  st.exchange(soci::use(r.TestScore, "TestScore" + suffix));
  st.exchange(soci::use(r.MaxScore, "MaxScore" + suffix));
  st.exchange(soci::use(r.TestGrade, "TestGrade" + suffix));
}

// A prepared insert of one row per record of `bound`; it reads their values
// again at every execution.
soci::statement PrepareInsert(soci::session& db, std::span<const ACallLogInfo> bound) {
  static constexpr const char* kNames[kInsertColumns] = {
      "LineID",     "Chan",  "AgentID",      "AgentName", "StartDate", "StartTime", "DuringTime",
      "CallerID",   "DTMF",  "WaveFilePath", "CNote",     "CallType",  "Rings",     "VIFlag",
      "BackUpFlag", "SeqID", "VerID",        "RingSecs",  "TestScore", "MaxScore",  "TestGrade"};
  std::string sql = "insert into CallLogTable (";
  for (int k = 0; k < kInsertColumns; ++k)
    sql.append(k ? ", " : "").append(kNames[k]);
  sql += ") values ";
  soci::statement st(db);
  // Two records give "(:LineID0, :Chan0, ...), (:LineID1, :Chan1, ...)"; the index keeps the
  // placeholders of the rows apart. `bound` must not be empty, or the SQL would end after
  // "values".
  for (std::size_t i = 0; i < bound.size(); ++i) {
    // One row keeps the plain column names.
    const std::string suffix = bound.size() == 1 ? std::string() : std::to_string(i);
    sql += i ? ", (" : "(";
    for (int k = 0; k < kInsertColumns; ++k)
      sql.append(k ? ", :" : ":").append(kNames[k]).append(suffix);
    sql += ')';
    BindColumns(st, bound[i], suffix);
  }
  // The SQL text is complete only after the loop, and the values must have been registered by
  // then, because define_and_bind attaches them to the prepared statement. Nothing is executed
  // yet.
  st.alloc();
  st.prepare(sql);
  st.define_and_bind();
  return st;
}

}  // namespace

void InsertCallLogRow(soci::session& db, const ACallLogInfo& record) {
  soci::statement insert = PrepareInsert(db, std::span(&record, 1));
  insert.execute(true);
}

bool InsertCallLogRowOnce(soci::session& db, const ACallLogInfo& record) {
  soci::transaction transaction(db);
  if (!record.SeqID.empty()) {
    long long rows = 0;
    db << "select count(*) from CallLogTable where SeqID = :SeqID", soci::into(rows),
        soci::use(record.SeqID, "SeqID");
    // Returning without a commit lets the transaction roll back, which loses nothing as only a
    // count has run.
    if (rows > 0) return false;
  }
  InsertCallLogRow(db, record);
  transaction.commit();
  return true;
}

std::vector<ACallLogInfo> SelectAllCallLogs(soci::session& db) {
  std::vector<ACallLogInfo> records;
  // The rowset fetches rows as the loop advances, but the result holds the whole table in memory.
  soci::rowset<soci::row> rows = db.prepare << "select * from CallLogTable order by ID";
  for (const soci::row& row : rows)
    records.push_back(CallLogFromRow(row));
  return records;
}

namespace {

// InsertCallLogRows' statements, inside the caller's transaction.
void InsertRows(soci::session& db, std::span<const ACallLogInfo> records, SqlDialect dialect) {
  // Must be at least 1: with 0 the loop below would not advance `done`.
  const auto per_statement = static_cast<std::size_t>(dialect.RowsPerInsert(kInsertColumns));
  std::size_t done = 0;
  if (records.size() >= per_statement) {
    // The full statements are one statement, prepared once, bound to these copies.
    std::vector<ACallLogInfo> bound(records.begin(), records.begin() + per_statement);
    soci::statement full = PrepareInsert(db, bound);
    // With 40 rows to a statement, 100 records run `full` twice and leave 20 for `rest`; with 30
    // records `full` is not prepared at all.
    for (; records.size() - done >= per_statement; done += per_statement) {
      // Assigns into the existing elements, so the addresses bound in `full` stay valid and the
      // next execute picks up the new values. Resizing `bound` here would break that.
      std::copy_n(records.begin() + done, per_statement, bound.begin());
      full.execute(true);
    }
  }
  if (done < records.size()) {
    // A different row count needs its own SQL text. It runs once, so it can bind to the caller's
    // records directly.
    soci::statement rest = PrepareInsert(db, records.subspan(done));
    rest.execute(true);
  }
}

// What tells one call record from another: its session, line, start and
// recording.
using RecordKey = std::tuple<std::string, std::int32_t, std::string, std::string, std::string>;

// Must use the same five fields as the count query in InsertNewCallLogRows; otherwise duplicates
// within a batch and duplicates in the table would be judged by different rules.
RecordKey KeyOf(const ACallLogInfo& r) {
  return {r.SeqID, r.Chan, r.StartDate, r.StartTime, r.WaveFilePath};
}

}  // namespace

void InsertCallLogRows(soci::session& db, std::span<const ACallLogInfo> records,
                       SqlDialect dialect) {
  soci::transaction transaction(db);
  InsertRows(db, records, dialect);
  transaction.commit();
}

std::size_t InsertNewCallLogRows(soci::session& db, std::span<const ACallLogInfo> records,
                                 SqlDialect dialect) {
  soci::transaction transaction(db);
  std::vector<ACallLogInfo> fresh;
  std::set<RecordKey> taken;
  {
    // `probe` and `rows` are bound to `count` by reference, so they are declared before it and
    // outlive it. The block ends the query before the inserts start.
    ACallLogInfo probe;
    long long rows = 0;
    // The start columns lead, so that their index finds the few rows to compare.
    soci::statement count =
        (db.prepare << "select count(*) from CallLogTable where StartDate = :StartDate and "
                       "StartTime = :StartTime and Chan = :Chan and coalesce(SeqID, '') = :SeqID "
                       "and coalesce(WaveFilePath, '') = :WaveFilePath",
         soci::into(rows), soci::use(probe.StartDate, "StartDate"),
         soci::use(probe.StartTime, "StartTime"), soci::use(probe.Chan, "Chan"),
         soci::use(probe.SeqID, "SeqID"), soci::use(probe.WaveFilePath, "WaveFilePath"));
    for (const ACallLogInfo& record : records) {
      // insert reports false for a key already in the set, so the first of several equal records
      // is the one considered. The table could not show this, as nothing is inserted until all
      // records are checked.
      if (!taken.insert(KeyOf(record)).second) continue;  // earlier in this batch
      // Overwrites the bound values in place; the execute that follows searches for this record
      // and refreshes `rows`.
      probe = record;
      count.execute(true);
      if (rows == 0) fresh.push_back(record);
    }
  }
  // With `fresh` empty no insert is prepared, and the function returns 0 after an empty commit.
  InsertRows(db, fresh, dialect);
  transaction.commit();
  return fresh.size();
}

}  // namespace kelvane::core
