/*
 * Builds the SQL fragments that differ between database kinds and picks the kind for a connection.
 * DialectForServer looks at the settings first and then at the reported DBMS name; the resulting
 * SqlDialect holds just that kind, and its methods switch on it. The fragments carry named
 * parameters, so the caller must bind matching values: ContainsPattern for ContainsCondition, and
 * the fields of StartDateTimeRange for StartDateTimeBetween.
 */
#include "core/db/sql_dialect.h"

#include <algorithm>
#include <cctype>

namespace kelvane::core {
namespace {

// An empty `word` is found in every text.
bool ContainsNoCase(std::string_view text, std::string_view word) {
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 can have.
  auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                        [&](char a, char b) { return lower(a) == lower(b); });
  return it != text.end();
}

}  // namespace

// Both arguments enter the SQL as they stand, so they must be names fixed in code; searched text
// belongs in the bound pattern.
std::string SqlDialect::ContainsCondition(std::string_view column, std::string_view parameter) {
  std::string out(column);
  out.append(" like :").append(parameter).append(" escape '!'");
  return out;
}

// For example, "50%_a!" becomes "%50!%!_a!!%". An empty text gives "%%", which matches every value
// except NULL.
std::string SqlDialect::ContainsPattern(std::string_view text) const {
  std::string pattern = "%";
  for (const char c : text) {
    // '[' opens a character set only in SQL Server's LIKE. It is not escaped elsewhere because
    // Oracle rejects an escape before an ordinary character.
    if (c == '%' || c == '_' || c == '!' || (c == '[' && kind_ == Kind::SqlServer)) pattern += '!';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

std::string SqlDialect::Concat(std::string_view a, std::string_view b) const {
  std::string out;
  switch (kind_) {
    // MySQL reads || as a logical OR by default, so it needs the function.
    case Kind::MySql:
      out.append("CONCAT(").append(a).append(",").append(b).append(")");
      break;
    case Kind::SqlServer:
      out.append("(").append(a).append(" + ").append(b).append(")");
      break;
    case Kind::SQLite:
    case Kind::Oracle:
    case Kind::PostgreSql:
      out.append("(").append(a).append(" || ").append(b).append(")");
      break;
  }
  return out;
}

// For a range from 22:00 on one day to 06:00 on the next, the date bounds admit both whole days
// and the joined bounds then cut off the hours outside.
std::string SqlDialect::StartDateTimeBetween() const {
  return "(StartDate between :rangeFromDate and :rangeToDate and " + StartDateTime() +
         " between :rangeFrom and :rangeTo)";
}

// With 20 rows after an offset of 40, SQLite gets "limit 20 offset 40" and SQL Server "offset 40
// rows fetch next 20 rows only". Negative arguments count as 0.
std::string SqlDialect::LimitedSelect(std::string_view select_tail, int rows, int offset) const {
  rows = std::max(rows, 0);
  offset = std::max(offset, 0);
  std::string out = "select ";
  switch (kind_) {
    case Kind::SqlServer:
      // "top" also works without an ORDER BY, but it comes before the tail, so a tail that starts
      // with "distinct" would not parse here.
      if (offset == 0) {
        out.append("top ").append(std::to_string(rows)).append(" ").append(select_tail);
      } else {
        // OFFSET ... FETCH needs an ORDER BY; the callers always sort.
        out.append(select_tail)
            .append(" offset ")
            .append(std::to_string(offset))
            .append(" rows fetch next ")
            .append(std::to_string(rows))
            .append(" rows only");
      }
      break;
    case Kind::Oracle:
      out.append(select_tail);
      if (offset > 0) out.append(" offset ").append(std::to_string(offset)).append(" rows");
      out.append(" fetch first ").append(std::to_string(rows)).append(" rows only");
      break;
    case Kind::SQLite:
    case Kind::MySql:
    case Kind::PostgreSql:
      out.append(select_tail).append(" limit ").append(std::to_string(rows));
      if (offset > 0) out.append(" offset ").append(std::to_string(offset));
      break;
  }
  return out;
}

// For SQL Server, 30 columns allow 2099 / 30 = 69 rows, cut to 20; 150 columns allow 13; 3000
// columns give 0, raised to 1. The inner max keeps a column count of 0 from dividing by zero.
int SqlDialect::RowsPerInsert(int columns) const {
  // A statement of a server saves the round trips of its rows; past about 20
  // rows, matching the named values to the parameters costs more than that.
  constexpr int kServerRows = 20;
  switch (kind_) {
    case Kind::SQLite:
      // A prepared statement runs again at little cost, and a long list of
      // named values is slower to bind: one row each.
      return 1;
    case Kind::Oracle:
      return 1;  // no list of rows after "values"
    case Kind::SqlServer:
      // A request carries at most 2100 parameters.
      return std::clamp(2099 / std::max(columns, 1), 1, kServerRows);
    case Kind::MySql:
    case Kind::PostgreSql:
      return kServerRows;
  }
  return 1;
}

// The dates are the first 10 characters, "yyyy-mm-dd"; a shorter text is taken whole. Nothing
// checks the format.
StartDateTimeRange::StartDateTimeRange(std::string_view from_date_time,
                                       std::string_view to_date_time)
    : from(from_date_time),
      to(to_date_time),
      from_date(from_date_time.substr(0, std::min<std::size_t>(10, from_date_time.size()))),
      to_date(to_date_time.substr(0, std::min<std::size_t>(10, to_date_time.size()))) {}

// The match is on part of the name, so a longer product name is still recognised. An empty name
// falls through to SQL Server.
SqlDialect DialectFromDbmsName(std::string_view dbms_name) {
  using Kind = SqlDialect::Kind;
  if (ContainsNoCase(dbms_name, "mysql") || ContainsNoCase(dbms_name, "mariadb")) {
    return SqlDialect(Kind::MySql);
  }
  if (ContainsNoCase(dbms_name, "oracle")) return SqlDialect(Kind::Oracle);
  if (ContainsNoCase(dbms_name, "postgres")) return SqlDialect(Kind::PostgreSql);
  if (ContainsNoCase(dbms_name, "sqlite")) return SqlDialect(Kind::SQLite);
  return SqlDialect(Kind::SqlServer);
}

// The two flags count only in ConnMode 1, where they override the reported name; if both are set,
// MySQL wins.
SqlDialect DialectForServer(const DbSettings& settings, std::string_view dbms_name) {
  if (settings.ConnMode == 1 && settings.ODBCIsMySql) return SqlDialect(SqlDialect::Kind::MySql);
  if (settings.ConnMode == 1 && settings.ODBCIsOracle) return SqlDialect(SqlDialect::Kind::Oracle);
  return DialectFromDbmsName(dbms_name);
}

// The lists fill ColumnTypes by position, and all its fields are strings, so a swapped or inserted
// entry would still compile. Keep them in the order of the struct.
SqlDialect::ColumnTypes SqlDialect::Types() const {
  switch (kind_) {
    case Kind::SQLite:
      return {"ID integer primary key autoincrement",
              "text",
              "text collate nocase",
              "text",
              "integer",
              "real",
              ""};
    case Kind::MySql:
      // The default collation compares without case.
      return {"ID int not null auto_increment primary key",
              "varchar(255)",
              "varchar(255)",
              "text",
              "int",
              "double",
              " character set utf8mb4"};
    case Kind::SqlServer:
      return {"ID int identity(1,1) primary key",
              "nvarchar(255)",
              "nvarchar(255)",
              "nvarchar(4000)",
              "int",
              "float",
              ""};
    case Kind::Oracle:
      // "generated always" makes Oracle refuse an insert that supplies its own ID.
      return {"ID number(10) generated always as identity primary key",
              "nvarchar2(255)",
              "nvarchar2(255)",
              "nvarchar2(2000)",
              "number(10)",
              "binary_double",
              ""};
    case Kind::PostgreSql:
      return {"ID serial primary key",
              "varchar(255)",
              "varchar(255)",
              "text",
              "integer",
              "double precision",
              ""};
  }
  // Reached only by a value outside the enumeration; every type is then empty.
  return {};
}

}  // namespace kelvane::core
