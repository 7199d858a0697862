/*
 * Puts the record pages into service: one shared context is built, then each group of handlers is
 * registered with it.
 */
#include "web/web_records.h"

#include "web/paging_handlers.h"
#include "web/record_file_handlers.h"
#include "web/search_handlers.h"
#include "web/statistic_handlers.h"

namespace kelvane::web {

WebRecords::WebRecords(core::CoreState& state, core::CallLogDb& call_log, std::mutex& web_db_lock,
                       const platform::Clock& clock, WebSessionTable& sessions,
                       RequestDispatcher& dispatcher)
    : context_{state, call_log, web_db_lock, clock, sessions} {
  // The handlers work on the member context_, not on a local copy, so it lasts as long as this
  // object.
  RegisterSearchHandlers(context_, dispatcher);
  RegisterPagingHandlers(context_, dispatcher);
  RegisterRecordFileHandlers(context_, dispatcher);
  RegisterStatisticHandlers(context_, dispatcher);
}

}  // namespace kelvane::web
