#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/call_log_info.h"
#include "core/records/record_action_env.h"

namespace kelvane::core::records {

// Positions in the given records of those whose lock flag really changed:
// the page sets VIFlag only for these.
struct LockOutcome {
  std::vector<std::size_t> changed;
  int failed = 0;
};

// Locks (`locked`) or unlocks the records whose VIFlag differs, each by
// SetCallLogFlags on its ID; the others are left alone. Any thread.
LockOutcome SetRecordsLocked(const RecordActionEnv& env, std::span<const ACallLogInfo> records,
                             bool locked);

// Characters a note holds at most.
inline constexpr std::size_t kNoteMaxChars = 200;

// The note stored for the note dialog's text: without leading and trailing
// characters below code 33, cut to its first kNoteMaxChars characters
// (never inside a UTF-8 character).
std::string StoredNoteText(std::string_view dialog_text);

struct NoteOutcome {
  bool stored = false;  // the row has the new note: the page shows it
  std::string note;     // the note as stored (StoredNoteText)
};

// Stores the note for the dialog's text in the row `id` (UpdateCallLogNote).
NoteOutcome UpdateRecordNote(const RecordActionEnv& env, int id, std::string_view dialog_text);

}  // namespace kelvane::core::records
