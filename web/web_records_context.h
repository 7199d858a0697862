#pragma once

#include <mutex>

namespace kelvane::core {
class CallLogDb;
class CoreState;
}  // namespace kelvane::core
namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

class WebSessionTable;

// What the record pages of the web (search, results, playback, deletion)
// work with. Everything outlives the server's requests.
struct WebRecordsContext {
  core::CoreState& state;
  core::CallLogDb& call_log;
  std::mutex& web_db_lock;  // WebDbLock
  const platform::Clock& clock;
  WebSessionTable& sessions;
};

}  // namespace kelvane::web
