#include "web/record_file_handlers.h"

namespace kelvane::web {

void RegisterRecordFileHandlers(const WebRecordsContext&, RequestDispatcher&) {}

}  // namespace kelvane::web
