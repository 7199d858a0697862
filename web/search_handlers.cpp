/*
 * Answers the two actions of the record search. Registration ties each action to a handler, which
 * first looks up the rights by slot and user name and leaves the response untouched when they are
 * gone. The search itself reads the form, counts the matches, resets paging and sorting, renders
 * page 1 and then stores the search in the session, where later requests can find it.
 */
#include "web/search_handlers.h"

#include "core/accounts/user_rights.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "web/local_today.h"
#include "web/record_queries.h"
#include "web/request_dispatcher.h"
#include "web/result_page.h"
#include "web/search_form.h"
#include "web/search_page.h"
#include "web/session_table.h"
#include "web/web_records_context.h"

namespace kelvane::web {
namespace {

// "/Search.html": the SEARCH page.
void HandleSearchPage(const WebRecordsContext& context, const WebSession& session,
                      WebResponse& response) {
  const auto rights =
      context.sessions.Rights(static_cast<std::size_t>(session.slot), session.user_name);
  if (!rights) return;  // the slot changed hands: as if not logged on
  response.body = BuildSearchPage(context, session, *rights);
}

// "/search": the form fields of the SEARCH page (see ReadSearchForm). Runs
// the count, keeps the condition and the counts in the session and answers
// with the first result page.
void HandleSearch(const WebRecordsContext& context, const WebRequest& request,
                  const WebSession& session, WebResponse& response) {
  const auto slot = static_cast<std::size_t>(session.slot);
  const auto rights = context.sessions.Rights(slot, session.user_name);
  auto search = context.sessions.Search(slot, session.user_name);
  if (!rights || !search) return;

  const int agent_rights_mode = context.state.AgentRightsMode.load();
  search->Searched = true;
  search->Condition =
      ReadSearchForm(request, *rights, agent_rights_mode, LocalToday(context.clock));
  // Clears what the previous search left, so an empty result cannot show old rows or counts.
  search->RecordCount = 0;
  search->PageCount = 0;
  search->CurrentPage = 1;
  search->Rows.clear();

  auto empty_text = EmptyResultText::kResultIsEmpty;
  // With both scopes at 0 no count is run and the database lock is not taken; only the text of the
  // empty page differs.
  if (rights->ChannelScope == 0 && rights->AgentScope == 0) {
    empty_text = EmptyResultText::kWithoutSearchRight;
  } else {
    int count = 0;
    {
      // The lock must end with this block, because RenderResultPage takes WebDbLock itself.
      std::lock_guard lock(context.web_db_lock);
      count = CountMatchingCalls(context, core::records::WebRecordCondition(
                                              RecordRightsOf(context, *rights), search->Condition));
    }
    if (count > 0) {
      search->RecordCount = count;
      // Rounds up: with a page size of 20, 41 records give (41 + 19) / 20 = 3 pages and 40 give 2.
      search->PageCount = (count + WebSearchState::kPageSize - 1) / WebSearchState::kPageSize;
      // Only a search with matches resets the sorting; after an empty one the earlier order stays.
      search->Order = core::records::WebResultOrder{};
      search->SortDirections.fill(1);
      search->SortDirections[1] = 0;
    }
  }
  // The result page reads the rows of page 1 itself.
  response.body = RenderResultPage(context, session, *rights, *search, 1, empty_text);
  // Stored after rendering, since RenderResultPage still changes the search's current page.
  context.sessions.SetSearch(slot, session.user_name, *search);

  const auto texts = context.state.Texts.get();
  context.state.logs.LogWebMessage(
      core::FormatText((*texts)[core::TextId::WebLogSearch], {session.user_name}),
      core::kLogInformation);
}

}  // namespace

// The handlers capture the context by reference, so it must live as long as the dispatcher can
// call them. Without a session they leave the response as it is.
void RegisterSearchHandlers(const WebRecordsContext& context, RequestDispatcher& dispatcher) {
  dispatcher.Register(
      WebAction::SearchPage,
      [&context](const WebRequest&, const WebSession* session, WebResponse& response) {
        if (session) HandleSearchPage(context, *session, response);
      });
  dispatcher.Register(
      WebAction::Search,
      [&context](const WebRequest& request, const WebSession* session, WebResponse& response) {
        if (session) HandleSearch(context, request, *session, response);
      });
}

}  // namespace kelvane::web
