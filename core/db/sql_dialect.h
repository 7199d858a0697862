#pragma once

#include <string>
#include <string_view>

#include "core/db/db_settings.h"

namespace kelvane::core {

// The SQL that differs between the databases a connection can reach. One
// object per connection; everything else is plain SQL with bound values.
class SqlDialect {
 public:
  enum class Kind { SQLite, MySql, SqlServer, Oracle, PostgreSql };

  constexpr explicit SqlDialect(Kind kind = Kind::SQLite) : kind_(kind) {}
  constexpr Kind kind() const { return kind_; }

  // Text concatenation of two SQL expressions.
  std::string Concat(std::string_view a, std::string_view b) const;
  // StartDate and StartTime joined: a text that sorts in time order and
  // compares with "yyyy-mm-ddhh:nn:ss".
  std::string StartDateTime() const { return Concat("StartDate", "StartTime"); }
  // A condition on the joined start date and time between two bound values
  // (both included), with the parameters of StartDateTimeRange. StartDate is
  // bounded too, so that an index on StartDate serves servers that cannot
  // index the joined value.
  std::string StartDateTimeBetween() const;
  // `select_tail` ("<columns> from ... [order by ...]") as a select of at most
  // `rows` rows after skipping `offset`.
  std::string LimitedSelect(std::string_view select_tail, int rows, int offset = 0) const;
  // "<column> like :<parameter> escape '!'": the column contains the text of
  // the bound ContainsPattern.
  static std::string ContainsCondition(std::string_view column, std::string_view parameter);
  // `text` as a LIKE pattern that matches it anywhere and literally: '%',
  // '_' and the escape character '!' ('[' too for SQL Server) stand for
  // themselves. '!' is no escape inside any database's string literals,
  // unlike a backslash in MySQL's.
  std::string ContainsPattern(std::string_view text) const;
  // The column types of the tables the program creates in this database.
  struct ColumnTypes {
    std::string key;            // "ID ...": a counter primary key whose values are never reused
    std::string text;           // up to 255 characters
    std::string name;           // as text; compared without case
    std::string note;           // far more than 500 characters
    std::string integer;        // 32 bits
    std::string real;           // double precision
    std::string table_options;  // after the column list
  };
  ColumnTypes Types() const;
  // How many rows of `columns` bound values one insert statement carries in
  // its values list: as many as save time, within the database's limits.
  int RowsPerInsert(int columns) const;

  friend bool operator==(SqlDialect, SqlDialect) = default;

 private:
  Kind kind_;
};

// The values that StartDateTimeBetween binds, by name: rangeFrom, rangeTo
// ("yyyy-mm-ddhh:nn:ss") and rangeFromDate, rangeToDate (their dates).
struct StartDateTimeRange {
  StartDateTimeRange(std::string_view from_date_time, std::string_view to_date_time);
  std::string from;
  std::string to;
  std::string from_date;
  std::string to_date;
};

// The dialect of a server connection: ConnMode 1 with ODBCIsMySql or
// ODBCIsOracle selects those; otherwise the server's DBMS name decides, and a
// server that is not recognised is spoken to as SQL Server.
SqlDialect DialectForServer(const DbSettings& settings, std::string_view dbms_name);
SqlDialect DialectFromDbmsName(std::string_view dbms_name);

}  // namespace kelvane::core
