/*
 * Builds the count and page statements of a web search from one shared WHERE text, so that both
 * cover the same records. Form values and list items never enter the SQL: each is bound under a
 * name and the text carries only its placeholder. The form's filters come first and the conditions
 * of the rights are joined after them, so a form can narrow what the rights allow but not widen
 * it. An empty optional means that no statement should run, and both query functions pass it on.
 */
#include "core/records/web_search_query.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "core/config/time_texts.h"

namespace kelvane::core::records {
namespace {

// The order must match WebResultColumn, which numbers these columns by position: ID is 0 and
// TestGrade is 16.
constexpr std::string_view kResultColumns =
    "ID, CallType, Chan, StartDate, StartTime, LineID, AgentID, AgentName, Rings, CallerID, "
    "DTMF, DuringTime, WaveFilePath, SeqID, MaxScore, TestScore, TestGrade";

// Collects the condition text and its bound values. The other functions bind values and return a
// piece of SQL; it takes effect only once it is passed to And. Each name may be used once per
// statement.
class WhereBuilder {
 public:
  explicit WhereBuilder(SqlDialect dialect) : dialect_(dialect) {}

  void And(std::string_view condition) {
    if (!out.sql.empty()) out.sql.append(" and ");
    out.sql.append(condition);
  }
  std::string Text(std::string name, std::string value) {
    // Built before the name is moved from in the next statement.
    std::string placeholder = ":" + name;
    out.texts.emplace_back(std::move(name), std::move(value));
    return placeholder;
  }
  std::string Integer(std::string name, int value) {
    std::string placeholder = ":" + name;
    out.integers.emplace_back(std::move(name), value);
    return placeholder;
  }
  // The column contains `text` literally.
  std::string Contains(std::string_view column, std::string name, std::string_view text) {
    out.texts.emplace_back(name, dialect_.ContainsPattern(text));
    return SqlDialect::ContainsCondition(column, name);
  }
  // Empty text: the column holds the empty string; else it contains the text.
  std::string EmptyOrContains(std::string_view column, std::string name, std::string_view text) {
    // A "contains" test for an empty text would match every value that is not null, so an empty
    // text asks for equality instead.
    if (text.empty()) return std::string(column) + " = " + Text(std::move(name), {});
    return Contains(column, std::move(name), text);
  }
  // "column in (:name0, :name1, ...)" over bound integers.
  std::string InIntegers(std::string_view column, std::string_view name,
                         const std::vector<int>& values) {
    // Channels 3 and 5 under the name "wChan" give "Chan in (:wChan0, :wChan1)". An empty list
    // would give "in ()", which is why WebConditionWhere returns before it gets here with one.
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i) {
      list.append(i == 0 ? "" : ", ")
          .append(Integer(std::string(name) + std::to_string(i), values[i]));
    }
    return std::string(column) + " in (" + list + ")";
  }
  std::string InTexts(std::string_view column, std::string_view name,
                      const std::vector<std::string>& values) {
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i)
      list.append(i == 0 ? "" : ", ")
          .append(Text(std::string(name) + std::to_string(i), values[i]));
    return std::string(column) + " in (" + list + ")";
  }

  WebBoundSql out;

 private:
  SqlDialect dialect_;
};

}  // namespace

std::optional<WebBoundSql> WebConditionWhere(const WebRecordCondition& condition,
                                             SqlDialect dialect) {
  // The rights are resolved before anything else: when they let nothing through, the form's
  // filters no longer matter.
  auto rights = RightsWhere(condition.Rights);
  if (!rights) return std::nullopt;
  const TSearchCondition& c = condition.Search;
  // A list filter that is on with nothing in it matches no record.
  if ((c.ChannelFilterOn && c.Channels.empty()) || (c.AgentFilterOn && c.AgentNames.empty()) ||
      (c.LineFilterOn && c.LineNames.empty()) || (c.DirectionRightsOn && c.CallTypes.empty())) {
    return std::nullopt;
  }
  WhereBuilder b(dialect);

  if (c.TimeRangeOn) {
    const StartDateTimeRange range(c.RangeStart, c.RangeEnd);
    b.And(dialect.StartDateTimeBetween());
    // The condition from the dialect already holds its placeholders, so the returned ones are
    // dropped; these four names must stay the ones it uses.
    b.Text("rangeFromDate", range.from_date);
    b.Text("rangeToDate", range.to_date);
    b.Text("rangeFrom", range.from);
    b.Text("rangeTo", range.to);
  }

  if (c.CallerOn && c.KeysOn) {
    // Both as "contains", also when a text is empty: any caller ID that is
    // not null matches an empty caller text.
    const std::string by_caller = b.Contains("CallerID", "wCaller", c.CallerText);
    // The parentheses keep the "or" together: without them the "and" of the other conditions, the
    // rights among them, would bind to one side only.
    b.And("(" + by_caller + " or " + b.Contains("DTMF", "wKeys", c.KeysText) + ")");
  } else if (c.CallerOn) {
    b.And(b.EmptyOrContains("CallerID", "wCaller", c.CallerText));
  } else if (c.KeysOn) {
    b.And(b.EmptyOrContains("DTMF", "wKeys", c.KeysText));
  }
  if (c.AgentNameOn) b.And(b.EmptyOrContains("AgentName", "wAgentName", c.AgentNameText));
  if (c.CommentOn) b.And(b.EmptyOrContains("CNote", "wComment", c.CommentText));

  if (c.MinRingsOn) b.And("Rings >= " + b.Integer("wRingsMin", c.MinRings));
  if (c.MaxRingsOn) b.And("Rings <= " + b.Integer("wRingsMax", c.MaxRings));

  // DuringTime is a "hh:nn:ss" text: the bounds compare as texts.
  if (c.MinLengthOn) {
    b.And("DuringTime >= " + b.Text("wLenMin", SecondsToDurationText(c.MinSeconds, "", "")));
  }
  // A maximum of 0 or less, such as the default -1, sets no upper bound even when the filter is
  // on.
  if (c.MaxLengthOn && c.MaxSeconds > 0) {
    b.And("DuringTime <= " + b.Text("wLenMax", SecondsToDurationText(c.MaxSeconds, "", "")));
  }

  // The position in this array is the CallType value. Inbound and Missed ticked give the types 0
  // and 2; none or all four ticked add no condition.
  const std::array<int, 4> boxes{c.Inbound, c.Outbound, c.Missed, c.Unknown};
  std::vector<int> ticked;
  for (int type = 0; type < 4; ++type) {
    if (boxes[static_cast<std::size_t>(type)] == 1) ticked.push_back(type);
  }
  if (!ticked.empty() && ticked.size() < boxes.size())
    b.And(b.InIntegers("CallType", "wDir", ticked));

  // Kept apart from the ticked boxes: a record must satisfy both lists, so ticking a type the
  // rights leave out finds nothing of it.
  if (c.DirectionRightsOn) b.And(b.InIntegers("CallType", "wRight", c.CallTypes));
  if (c.ChannelFilterOn) b.And(b.InIntegers("Chan", "wChan", c.Channels));
  if (c.AgentFilterOn) b.And(b.InTexts("AgentName", "wAgent", c.AgentNames));
  if (c.LineFilterOn) b.And(b.InTexts("LineID", "wLine", c.LineNames));

  if (!rights->sql.empty()) {
    b.And(rights->sql);
    // The values must come along with the text that names them; the "r" names of the rights do not
    // clash with the "w" names above.
    for (auto& text : rights->texts)
      b.out.texts.push_back(std::move(text));
    for (auto& integer : rights->integers)
      b.out.integers.push_back(integer);
  }
  return std::move(b.out);
}

std::optional<WebBoundSql> WebCountQuery(const WebRecordCondition& condition, SqlDialect dialect) {
  auto query = WebConditionWhere(condition, dialect);
  if (!query) return std::nullopt;
  // Copied out first, because the next statement overwrites the condition text.
  const std::string where = query->sql.empty() ? "" : " where " + query->sql;
  query->sql = "select count(ID) from CallLogTable" + where;
  return query;
}

std::optional<WebBoundSql> WebPageQuery(const WebRecordCondition& condition,
                                        const WebResultOrder& order, int page_size, int page,
                                        SqlDialect dialect) {
  if (page_size < 1 || page < 1) return std::nullopt;
  // A page beyond what an int can count from cannot hold a record.
  const long long skip = static_cast<long long>(page - 1) * page_size;
  // The product is computed in 64 bits, so it cannot overflow before this test. Page 3 of 50 rows
  // skips 100 and shows rows 101 to 150; the limit keeps skip plus page_size within an int.
  if (skip > INT32_MAX - page_size) return std::nullopt;
  const auto order_by = WebOrderByList(order);
  if (!order_by) return std::nullopt;
  auto query = WebConditionWhere(condition, dialect);
  if (!query) return std::nullopt;
  // Starts at the column list, without the word "select", because LimitedSelect completes the
  // statement with the row limit.
  std::string tail = std::string(kResultColumns) + " from CallLogTable";
  if (!query->sql.empty()) tail.append(" where ").append(query->sql);
  tail.append(" order by ").append(*order_by);
  query->sql = dialect.LimitedSelect(tail, page_size, static_cast<int>(skip));
  return query;
}

}  // namespace kelvane::core::records
