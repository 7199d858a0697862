#pragma once

namespace kelvane::web {

class RequestDispatcher;
struct WebRecordsContext;

// Registers the call statistics: the STATISTIC page ("/Statistic.html") and
// "/statistic".
void RegisterStatisticHandlers(const WebRecordsContext& context, RequestDispatcher& dispatcher);

}  // namespace kelvane::web
