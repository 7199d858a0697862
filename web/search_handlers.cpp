#include "web/search_handlers.h"

namespace kelvane::web {

void RegisterSearchHandlers(const WebRecordsContext&, RequestDispatcher&) {}

}  // namespace kelvane::web
