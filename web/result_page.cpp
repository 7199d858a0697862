#include "web/result_page.h"

#include "web/session_table.h"

namespace kelvane::web {

std::string RenderResultPage(const WebRecordsContext&, const WebSession&,
                             const core::AMyUserRights&, WebSearchState& search, int page,
                             EmptyResultText) {
  search.CurrentPage = page;
  return {};
}

}  // namespace kelvane::web
