#include "web/paging_handlers.h"

namespace kelvane::web {

void RegisterPagingHandlers(const WebRecordsContext&, RequestDispatcher&) {}

}  // namespace kelvane::web
