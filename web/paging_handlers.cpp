#include "web/paging_handlers.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/config/time_texts.h"
#include "core/records/web_result_order.h"
#include "core/state/core_state.h"
#include "web/pages.h"
#include "web/request_dispatcher.h"
#include "web/request_values.h"
#include "web/result_page.h"
#include "web/session_table.h"
#include "web/web_records_context.h"

namespace kelvane::web {

namespace {

constexpr std::string_view kBadParameter = "The request carries a parameter that is not valid.";

void BadRequest(const WebRecordsContext& context, WebResponse& response) {
  response.status = 400;
  response.body = BuildMessagePage(*context.state.Texts.get(), kBadParameter);
}

// The session's search and rights; nothing when the slot has changed hands
// since the request's session was looked up.
struct SessionSearch {
  WebSearchState search;
  core::AMyUserRights rights;
};

std::optional<SessionSearch> ReadSession(const WebRecordsContext& context,
                                         const WebSession& session) {
  const auto slot = static_cast<std::size_t>(session.slot);
  auto search = context.sessions.Search(slot, session.user_name);
  auto rights = context.sessions.Rights(slot, session.user_name);
  if (!search || !rights) return std::nullopt;
  return SessionSearch{std::move(*search), std::move(*rights)};
}

// Renders page `page` of the session's search and stores the search back;
// an empty reply when the slot changed hands in between.
void ReplyWithPage(const WebRecordsContext& context, const WebSession& session,
                   SessionSearch& current, int page, WebResponse& response) {
  std::string text = RenderResultPage(context, session, current.rights, current.search, page);
  const auto slot = static_cast<std::size_t>(session.slot);
  if (context.sessions.SetSearch(slot, session.user_name, current.search)) {
    response.body = std::move(text);
  }
}

// "/gotopage": page = "first", "prev", "next", "last" (any case) or a page
// number. A page within 1 .. the page count is rendered and becomes the
// current page; any other page, or no search yet, gives an empty reply; a
// value that is neither a keyword nor a number gives the error page.
void HandleGotoPage(const WebRecordsContext& context, const WebRequest& request,
                    const WebSession* session, WebResponse& response) {
  if (session == nullptr || session->slot < 0) return;
  const std::string page_param = request.Param("page");
  const std::string_view value = core::TrimText(page_param);
  std::optional<long long> keyword;
  auto current = ReadSession(context, *session);
  const long long page_now = current ? current->search.CurrentPage : 0;
  const long long page_count = current ? current->search.PageCount : 0;
  if (EqualsNoCase(value, "first")) {
    keyword = 1;
  } else if (EqualsNoCase(value, "prev")) {
    keyword = page_now - 1;
  } else if (EqualsNoCase(value, "next")) {
    keyword = page_now + 1;
  } else if (EqualsNoCase(value, "last")) {
    keyword = page_count;
  }
  long long page = 0;
  if (keyword) {
    page = *keyword;
  } else if (const auto number = ParseWholeNumber(value)) {
    page = *number;
  } else {
    BadRequest(context, response);
    return;
  }
  if (!current || !current->search.Searched) return;
  if (page < 1 || page > page_count) return;
  ReplyWithPage(context, *session, *current, static_cast<int>(page), response);
}

// "/controlpanel": sess = "sort" (any case), iCol = a column number, bAsc =
// 1 for ascending, anything else descending. A sortable column becomes the
// order of the search, its header link's direction turns round and the
// current page is rendered again; another column, another "sess" or no
// search yet give an empty reply; a column or direction that is not a
// number gives the error page.
void HandleControlPanel(const WebRecordsContext& context, const WebRequest& request,
                        const WebSession* session, WebResponse& response) {
  if (session == nullptr || session->slot < 0) return;
  const std::string sess = request.Param("sess");
  if (!EqualsNoCase(core::TrimText(sess), "sort")) return;
  const std::string column_param = request.Param("iCol");
  const std::string ascending_param = request.Param("bAsc");
  const auto column = ParseWholeNumber(core::TrimText(column_param));
  const auto ascending = ParseWholeNumber(core::TrimText(ascending_param));
  if (!column || !ascending) {
    BadRequest(context, response);
    return;
  }
  if (!core::records::IsSortableWebColumn(*column)) return;
  auto current = ReadSession(context, *session);
  if (!current || !current->search.Searched) return;

  WebSearchState& search = current->search;
  search.Order.Column = *column;
  search.Order.Ascending = *ascending == 1;
  search.Order.TieAscending = search.SortDirections[1] == 0;
  search.SortDirections[static_cast<std::size_t>(*column)] = *ascending == 1 ? 0 : 1;
  ReplyWithPage(context, *session, *current, search.CurrentPage, response);
}

}  // namespace

void RegisterPagingHandlers(const WebRecordsContext& context, RequestDispatcher& dispatcher) {
  const WebRecordsContext* shared = &context;
  dispatcher.Register(
      WebAction::GotoPage,
      [shared](const WebRequest& request, const WebSession* session, WebResponse& response) {
        HandleGotoPage(*shared, request, session, response);
      });
  dispatcher.Register(
      WebAction::ControlPanel,
      [shared](const WebRequest& request, const WebSession* session, WebResponse& response) {
        HandleControlPanel(*shared, request, session, response);
      });
}

}  // namespace kelvane::web
