/*
 * Turns the search conditions into one select and the values it binds. The where clause starts
 * with the period, which is there in every query, and the conditions that are set are appended
 * with "and". Builder's value methods store a value under a name and return the SQL that refers to
 * it, so a placeholder and its value are made in one step. The line filter adds nothing here.
 */
#include "core/records/search_query.h"

#include <algorithm>

#include "core/config/time_texts.h"

namespace kelvane::core::records {
namespace {

constexpr std::string_view kColumns =
    "ID, LineID, Chan, AgentID, AgentName, StartDate, StartTime, DuringTime, CallerID, DTMF, "
    "WaveFilePath, CNote, CallType, Rings, VIFlag, BackUpFlag, SeqID, VerID, RingSecs, "
    "TestScore, MaxScore, TestGrade";

std::string Placeholder(std::string_view name) {
  std::string out(1, ':');
  out.append(name);
  return out;
}

class Builder {
 public:
  explicit Builder(SqlDialect dialect) : dialect_(dialect) {}

  // The column contains the trimmed text, bound under `name`.
  std::string Contains(std::string_view column, std::string_view name, std::string_view text) {
    query.texts.emplace_back(std::string(name), dialect_.ContainsPattern(TrimText(text)));
    return SqlDialect::ContainsCondition(column, name);
  }
  // Adds no parentheses: a condition with "or" in it must bring its own, since "and" binds
  // tighter.
  void And(std::string_view condition) { query.sql.append(" and ").append(condition); }
  std::string Text(std::string_view name, std::string value) {
    query.texts.emplace_back(std::string(name), std::move(value));
    return Placeholder(name);
  }
  std::string Integer(std::string_view name, int value) {
    query.integers.emplace_back(std::string(name), value);
    return Placeholder(name);
  }

  SearchQuery query;

 private:
  SqlDialect dialect_;
};

}  // namespace

SearchQuery BuildSearchQuery(const SearchConditions& c, SqlDialect dialect, bool scan_in_id_order) {
  Builder b(dialect);
  // Another dialect ignores the request, as "not indexed" is SQLite's own clause.
  const bool scan = scan_in_id_order && dialect.kind() == SqlDialect::Kind::SQLite;
  b.query.sql = "select " + std::string(kColumns) + " from CallLogTable" +
                (scan ? " not indexed" : "") + " where " + dialect.StartDateTimeBetween();
  const StartDateTimeRange range(MomentText(c.period.from), MomentText(c.period.to));
  b.Text("rangeFromDate", range.from_date);
  b.Text("rangeToDate", range.to_date);
  b.Text("rangeFrom", range.from);
  b.Text("rangeTo", range.to);

  // Both set: a match in either column is enough, whereas the note, agent and session conditions
  // must each hold.
  if (c.caller && c.dialled) {
    const std::string by_caller = b.Contains("CallerID", "caller", *c.caller);
    b.And("(" + by_caller + " or " + b.Contains("DTMF", "dialled", *c.dialled) + ")");
  } else if (c.caller) {
    b.And(b.Contains("CallerID", "caller", *c.caller));
  } else if (c.dialled) {
    b.And(b.Contains("DTMF", "dialled", *c.dialled));
  }
  if (c.note) b.And(b.Contains("CNote", "note", *c.note));
  if (c.agent) b.And(b.Contains("AgentName", "agent", *c.agent));
  if (c.session) b.And(b.Contains("SeqID", "session", *c.session));

  const int ticked = int{c.incoming} + int{c.outgoing} + int{c.missed};
  if (ticked == 1 || ticked == 2) {
    // Incoming and missed ticked give "(CallType = :callType0 or CallType = :callType2)".
    std::string types;
    for (const auto& [on, type] : {std::pair{c.incoming, 0}, {c.outgoing, 1}, {c.missed, 2}}) {
      if (!on) continue;
      types.append(types.empty() ? "" : " or ")
          .append("CallType = ")
          .append(b.Integer("callType" + std::to_string(type), type));
    }
    b.And("(" + types + ")");
  }

  // A limit of 0 still adds its condition, as only an unset optional means none.
  if (c.longer_than_seconds) {
    b.And("DuringTime >= " +
          b.Text("longer", SecondsToDurationText(*c.longer_than_seconds, "", "")));
  }
  if (c.shorter_than_seconds) {
    b.And("DuringTime <= " +
          b.Text("shorter", SecondsToDurationText(*c.shorter_than_seconds, "", "")));
  }
  if (c.rings_at_least) b.And("Rings >= " + b.Integer("ringsMin", *c.rings_at_least));
  if (c.rings_at_most) b.And("Rings <= " + b.Integer("ringsMax", *c.rings_at_most));
  b.query.sql += " order by ID";
  // A returned member is copied unless it is moved explicitly, unlike a local variable.
  return std::move(b.query);
}

}  // namespace kelvane::core::records
