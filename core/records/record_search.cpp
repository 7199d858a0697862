#include "core/records/record_search.h"

#include <mutex>

#include <soci/soci.h>

#include "core/config/time_texts.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_rows.h"
#include "core/db/phone_book_matcher.h"
#include "core/records/line_filter_matcher.h"
#include "core/records/search_query.h"

namespace kelvane::core::records {
namespace {

std::string TrimmedText(const soci::row& row, SearchColumn column) {
  std::string text = RowTextAt(row, column);
  const std::string_view trimmed = TrimText(text);
  if (trimmed.size() != text.size()) {
    text.erase(0, static_cast<std::size_t>(trimmed.data() - text.data()));
    text.resize(trimmed.size());
  }
  return text;
}

std::int32_t Int32(const soci::row& row, SearchColumn column) {
  const long long v = RowIntegerAt(row, column);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// The record of a row of a search statement (columns by SearchColumn).
ACallLogInfo RecordFromRow(const soci::row& row) {
  ACallLogInfo r;
  r.ID = Int32(row, kColID);
  r.LineID = TrimmedText(row, kColLineID);
  r.Chan = Int32(row, kColChan);
  r.AgentID = TrimmedText(row, kColAgentID);
  r.AgentName = TrimmedText(row, kColAgentName);
  r.StartDate = TrimmedText(row, kColStartDate);
  r.StartTime = TrimmedText(row, kColStartTime);
  r.DuringTime = TrimmedText(row, kColDuringTime);
  r.CallerID = TrimmedText(row, kColCallerID);
  r.DTMF = TrimmedText(row, kColDTMF);
  r.WaveFilePath = TrimmedText(row, kColWaveFilePath);
  r.CNote = TrimmedText(row, kColCNote);
  r.CallType = Int32(row, kColCallType);
  r.Rings = Int32(row, kColRings);
  r.VIFlag = Int32(row, kColVIFlag);
  r.BackUpFlag = Int32(row, kColBackUpFlag);
  r.SeqID = TrimmedText(row, kColSeqID);
  r.VerID = Int32(row, kColVerID);
  r.RingSecs = Int32(row, kColRingSecs);
  r.TestScore = RowRealAt(row, kColTestScore);
  r.MaxScore = Int32(row, kColMaxScore);
  r.TestGrade = RowRealAt(row, kColTestGrade);
  return r;
}

// Collects records and hands them to the sink batch by batch.
class Batcher {
 public:
  Batcher(const SearchBatchSink& sink, SearchBatching batching)
      : sink_(sink), batching_(batching), limit_(std::max<std::size_t>(batching.first, 1)) {
    batch_.reserve(limit_);
  }
  void Add(ACallLogInfo&& record) {
    batch_.push_back(std::move(record));
    if (batch_.size() >= limit_) Flush();
  }
  void Flush() {
    if (batch_.empty()) return;
    delivered_ += batch_.size();
    if (sink_) sink_(std::move(batch_));
    limit_ = std::max<std::size_t>(batching_.later, 1);
    batch_ = {};
    batch_.reserve(limit_);
  }
  std::size_t delivered() const { return delivered_; }

 private:
  const SearchBatchSink& sink_;
  const SearchBatching batching_;
  std::size_t limit_;
  std::vector<ACallLogInfo> batch_;
  std::size_t delivered_ = 0;
};

}  // namespace

std::string SearchCallerName(const ACallLogInfo& r, const PhoneBookMatcher* phone_book) {
  if (phone_book == nullptr) return {};
  const bool by_caller = r.CallType == 0 || r.CallType == 2;
  const std::string& number = by_caller ? r.CallerID : r.DTMF;
  if (number.empty()) return {};
  return std::string(TrimText(phone_book->Lookup(number)));
}

SearchOutcome RunRecordSearch(CallLogDb& db, const SearchConditions& conditions,
                              const PhoneBookMatcher* phone_book, const SearchBatchSink& sink,
                              std::stop_token stop, SearchBatching batching) {
  using Status = SearchOutcome::Status;
  SearchOutcome outcome;
  const LineFilterMatcher line_filter(conditions.line_filter);
  Batcher batcher(sink, batching);
  {
    std::lock_guard lock(db.CallLogDbLock);
    if (db.ConnectCallLogDB() != 0) return {Status::kNoConnection, 0, {}};
    // Bound by reference: lives until the rows are read.
    SearchQuery query = BuildSearchQuery(conditions, db.Dialect());
    try {
      soci::details::prepare_temp_type prepared = (db.Connection().prepare << query.sql);
      for (auto& [name, value] : query.texts)
        prepared, soci::use(value, name);
      for (auto& [name, value] : query.integers)
        prepared, soci::use(value, name);
      soci::rowset<soci::row> rows(prepared);
      for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (stop.stop_requested()) {
          outcome.status = Status::kCancelled;
          break;
        }
        ACallLogInfo record = RecordFromRow(*it);
        if (!line_filter.Passes(record)) continue;
        record.CallerName = SearchCallerName(record, phone_book);
        batcher.Add(std::move(record));
      }
    } catch (const std::exception& e) {
      outcome.status = Status::kQueryFailed;
      outcome.error = e.what();
    }
    batcher.Flush();
  }
  outcome.rows = batcher.delivered();
  return outcome;
}

}  // namespace kelvane::core::records
