#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sql_dialect.h"
#include "core/records/search_conditions.h"

namespace kelvane::core::records {

// The columns a search selects, in the order of their positions in a row.
enum SearchColumn {
  kColID,
  kColLineID,
  kColChan,
  kColAgentID,
  kColAgentName,
  kColStartDate,
  kColStartTime,
  kColDuringTime,
  kColCallerID,
  kColDTMF,
  kColWaveFilePath,
  kColCNote,
  kColCallType,
  kColRings,
  kColVIFlag,
  kColBackUpFlag,
  kColSeqID,
  kColVerID,
  kColRingSecs,
  kColTestScore,
  kColMaxScore,
  kColTestGrade,
  kSearchColumnCount
};

// A search statement with the values it binds by name: every value of the
// conditions is bound, none is written into the statement.
struct SearchQuery {
  std::string sql;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, int>> integers;
};

// The select of every column of CallLogTable for the SQL part of
// `conditions` (all but the line filter) in the dialect's words, ordered by
// ID. A "contains" condition matches the trimmed text literally: '%', '_'
// and the escape character '!' are escaped ('[' too for SQL Server).
// With `scan_in_id_order` (SQLite only) the table is read in ID order
// without its indexes: faster for a period that covers much of the table,
// and its first rows come at once instead of after a sort of all of them.
SearchQuery BuildSearchQuery(const SearchConditions& conditions, SqlDialect dialect,
                             bool scan_in_id_order = false);

}  // namespace kelvane::core::records
