#pragma once

namespace kelvane::web {

class RequestDispatcher;
struct WebRecordsContext;

// Registers the actions of the record search: the SEARCH page ("/Search.html") and "/search".
void RegisterSearchHandlers(const WebRecordsContext& context, RequestDispatcher& dispatcher);

}  // namespace kelvane::web
