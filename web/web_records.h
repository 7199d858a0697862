#pragma once

#include <mutex>

#include "web/web_records_context.h"

namespace kelvane::web {

class RequestDispatcher;

// The record pages of the web as one piece: the search, the result pages
// with their paging and sorting, playback, download, deletion and the grade
// view and the call statistics, registered with the dispatcher at
// construction. Make it before the server starts and end it after the server
// has stopped.
class WebRecords {
 public:
  // `web_db_lock` is the web subsystem's WebDbLock; `sessions` the login's
  // session table.
  WebRecords(core::CoreState& state, core::CallLogDb& call_log, std::mutex& web_db_lock,
             const platform::Clock& clock, WebSessionTable& sessions,
             RequestDispatcher& dispatcher);
  WebRecords(const WebRecords&) = delete;
  WebRecords& operator=(const WebRecords&) = delete;

 private:
  WebRecordsContext context_;
};

}  // namespace kelvane::web
