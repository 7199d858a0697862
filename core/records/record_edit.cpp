/*
 * Changes the lock flag and the note of stored records and reports what the database accepted. The
 * records passed in are not altered; callers update their own copies from the outcome.
 */
#include "core/records/record_edit.h"

#include "core/db/call_log_db.h"

namespace kelvane::core::records {
namespace {

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and be
// trimmed as blanks.
bool Blank(char c) {
  return static_cast<unsigned char>(c) < 33;
}
bool Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

LockOutcome SetRecordsLocked(const RecordActionEnv& env, std::span<const ACallLogInfo> records,
                             bool locked) {
  const int value = locked ? 1 : 0;
  LockOutcome out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].VIFlag == value) continue;
    if (env.db.SetCallLogFlags(false, records[i].ID, false, value) == 0)
      out.changed.push_back(i);
    else
      ++out.failed;
  }
  return out;
}

std::string StoredNoteText(std::string_view text) {
  while (!text.empty() && Blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && Blank(text.back()))
    text.remove_suffix(1);
  // Counted in characters. No byte limit follows: CNote holds more than 200
  // characters of any script, and a byte cut would shorten Chinese notes.
  std::size_t chars = 0;
  std::size_t end = 0;
  while (end < text.size()) {
    // Only a byte that starts a character is counted. The 201st such byte ends the loop, so the
    // 200th character keeps all its continuation bytes.
    if (!Continuation(text[end]) && chars++ == kNoteMaxChars) break;
    ++end;
  }
  return std::string(text.substr(0, end));
}

NoteOutcome UpdateRecordNote(const RecordActionEnv& env, int id, std::string_view dialog_text) {
  NoteOutcome out;
  out.note = StoredNoteText(dialog_text);
  out.stored = env.db.UpdateCallLogNote(id, out.note) == 0;
  return out;
}

}  // namespace kelvane::core::records
