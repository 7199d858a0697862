#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/model/call_log_info.h"
#include "core/records/record_action_env.h"

namespace kelvane::core {
struct MessageTexts;
}

namespace kelvane::core::records {

// The question before deleting `count` selected records:
// Log.ConfirmDelRecord for one, Log.ConfirmDelRecords with the count else.
std::string DeleteQuestion(const MessageTexts& texts, std::size_t count);

// Called on the worker just before a recording file is deleted, with its
// full path: the page stops and closes the player when it plays that file
// (it may wait for the user-interface thread).
using BeforeFileDelete = std::function<void(const std::filesystem::path& file)>;

struct DeleteOutcome {
  // Some record was locked (VIFlag 1): nothing was deleted; the page shows
  // Log.DeleteLockAlert. Every other field is then empty.
  bool locked = false;
  // Positions in the given records, ascending, of the records whose rows
  // are gone: the page removes exactly these from its list.
  std::vector<std::size_t> deleted;
  // Rows that could not be deleted: they, and their files, are kept.
  int failed = 0;
  bool cancelled = false;  // stopped before the end; the rest are untouched
  // Log.DeleteCount with the number deleted, level 2 (none when locked).
  std::vector<ActionLogLine> log;
};

// Deletes the records (copies with ID, CallType, WaveFilePath and VIFlag) in
// order, each with its recording: first the row (DeleteCallLog); only when
// that worked and the call is not a missed one (CallType 2), the file that
// ResolveWaveFilePath finds in mode 2, after `before_delete` (may be empty).
// A file that cannot be deleted is left; its record still counts as deleted.
// Runs on the caller's worker thread.
DeleteOutcome DeleteRecords(const RecordActionEnv& env, std::span<const ACallLogInfo> records,
                            const BeforeFileDelete& before_delete,
                            const ActionProgress& control = {});

}  // namespace kelvane::core::records
