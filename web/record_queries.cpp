#include "web/record_queries.h"

#include "web/session_table.h"

namespace kelvane::web {

int CountMatchingCalls(const WebRecordsContext&, const core::records::TSearchCondition&) {
  return -1;
}

void LoadResultRows(const WebRecordsContext&, WebSearchState& search, int, int) {
  search.Rows.clear();
}

std::vector<std::string> LoadAgentNames(const WebRecordsContext&, const core::AMyUserRights&) {
  return {};
}

}  // namespace kelvane::web
