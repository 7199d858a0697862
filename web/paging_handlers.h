#pragma once

namespace kelvane::web {

class RequestDispatcher;
struct WebRecordsContext;

// Registers the actions of paging and sorting of a result: "/gotopage" and "/controlpanel".
void RegisterPagingHandlers(const WebRecordsContext& context, RequestDispatcher& dispatcher);

}  // namespace kelvane::web
