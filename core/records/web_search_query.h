#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/sql_dialect.h"
#include "core/records/bound_sql.h"
#include "core/records/web_result_order.h"
#include "core/records/web_search_condition.h"

namespace kelvane::core::records {

// A web statement with its bound values. The names of the form's values
// start with "w" and those of the rights with "r" (rangeFrom ... of
// StartDateTimeBetween aside), so that a caller may bind its own names
// beside them.
using WebBoundSql = BoundSql;

// The conditions of a web search, joined with "and" in the order of the
// search form and then those of the asker's rights (RightsWhere), without
// the word "where"; sql is empty when nothing restricts the search. Empty
// when a filter is on with an empty list or the rights let nothing through:
// nothing can match, and no statement needs to run.
std::optional<WebBoundSql> WebConditionWhere(const WebRecordCondition& condition,
                                             SqlDialect dialect);

// The count of the IDs of the matching records (one row, one column).
// Empty when nothing can match.
std::optional<WebBoundSql> WebCountQuery(const WebRecordCondition& condition, SqlDialect dialect);

// The columns of a web result row, in the order of their positions.
enum WebResultColumn {
  kWebColID,
  kWebColCallType,
  kWebColChan,
  kWebColStartDate,
  kWebColStartTime,
  kWebColLineID,
  kWebColAgentID,
  kWebColAgentName,
  kWebColRings,
  kWebColCallerID,
  kWebColDTMF,
  kWebColDuringTime,
  kWebColWaveFilePath,
  kWebColSeqID,
  kWebColMaxScore,
  kWebColTestScore,
  kWebColTestGrade,
  kWebResultColumnCount
};

// The rows of page `page` (from 1) of `page_size` rows in `order`: the
// matching records from the ((page - 1) * page_size + 1)th on, at most
// page_size, skipped by the database itself. Empty when nothing can match,
// when either number is below 1, or when the order has no ORDER BY list.
std::optional<WebBoundSql> WebPageQuery(const WebRecordCondition& condition,
                                        const WebResultOrder& order, int page_size, int page,
                                        SqlDialect dialect);

}  // namespace kelvane::core::records
