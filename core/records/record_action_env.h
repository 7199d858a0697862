#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace kelvane::platform {
class Clock;
}

namespace kelvane::core {
class CallLogDb;
class CoreState;
}  // namespace kelvane::core

namespace kelvane::core::records {

// What the search page's record actions work on. The page checks the rights
// rule (LocalChangesAllowed) before it calls any action but playback and
// properties: the actions themselves do not check it.
struct RecordActionEnv {
  CoreState& state;  // recording folders, settings and texts
  CallLogDb& db;     // the configured call-record database
  const platform::Clock& clock;
};

// A line for the system log. The long actions run on a worker thread, where
// the log cannot be written (its lines go to the main window): they hand
// their lines back in order, and the page logs them (Logs::LogMessage) on
// the user-interface thread when the action ends.
struct ActionLogLine {
  std::string text;
  int level = 0;
  bool operator==(const ActionLogLine&) const = default;
};

// Progress and cancel of a long action on the caller's worker thread.
// `progress` (may be empty) is called on that worker after each record with
// the records done and the total; `stop` is checked before each record.
struct ActionProgress {
  std::function<void(std::size_t done, std::size_t total)> progress;
  std::stop_token stop;
};

}  // namespace kelvane::core::records
