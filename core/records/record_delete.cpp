/*
 * Deletes call records together with their recordings and reports which positions went.
 * DeleteRecords first looks for locked records, then takes each record in turn, the database row
 * before the file, and ends with one log line holding the count. A failed row does not stop the
 * run.
 */
#include "core/records/record_delete.h"

#include <algorithm>
#include <system_error>

#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/db/call_log_db.h"
#include "core/model/state_codes.h"
#include "core/records/record_copy.h"
#include "core/state/core_state.h"

namespace kelvane::core::records {

std::string DeleteQuestion(const MessageTexts& texts, std::size_t count) {
  if (count == 1) return texts[TextId::LogConfirmDelRecord];
  return FormatText(texts[TextId::LogConfirmDelRecords], {static_cast<std::int64_t>(count)});
}

DeleteOutcome DeleteRecords(const RecordActionEnv& env, std::span<const ACallLogInfo> records,
                            const BeforeFileDelete& before_delete, const ActionProgress& control) {
  DeleteOutcome out;
  // The whole list is checked before the first deletion, so one locked record refuses the request
  // with nothing half done.
  if (std::any_of(records.begin(), records.end(),
                  [](const ACallLogInfo& r) { return r.VIFlag == 1; })) {
    out.locked = true;
    return out;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (control.stop.stop_requested()) {
      out.cancelled = true;
      break;
    }
    const ACallLogInfo& record = records[i];
    // The row goes first: a row that stays keeps its recording.
    if (env.db.DeleteCallLog(record.ID) != 0) {
      ++out.failed;
    } else {
      out.deleted.push_back(i);
      if (record.CallType != call_type::kMissed) {
        // Has to be resolved before the callback, which needs the path; an empty result means
        // there is no file to remove, and the record stays counted as deleted.
        const std::string full = ResolveRecording(env, record, 2);
        if (!full.empty()) {
          if (before_delete) before_delete(full);
          std::error_code ignored;
          std::filesystem::remove(full, ignored);
        }
      }
    }
    if (control.progress) control.progress(i + 1, records.size());
  }
  // Reached after a cancel too, so the line then gives the number deleted up to that point.
  const auto texts = env.state.Texts.get();
  out.log.push_back({FormatText((*texts)[TextId::LogDeleteCount],
                                {static_cast<std::int64_t>(out.deleted.size())}),
                     kLogAlert});
  return out;
}

}  // namespace kelvane::core::records
