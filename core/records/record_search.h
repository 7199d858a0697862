#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/model/call_log_info.h"
#include "core/records/search_conditions.h"

namespace kelvane::core {
class CallLogDb;
class PhoneBookMatcher;
}  // namespace kelvane::core

namespace kelvane::core::records {

// How a search ended. Only kDone means that every matching record was
// delivered; the others say why the delivered records are all there is.
struct SearchOutcome {
  enum class Status {
    kDone,          // all `rows` records were delivered
    kNoConnection,  // the database could not be reached; nothing was delivered
    kQueryFailed,   // the statement or a row failed: `rows` delivered, the rest missing
    kCancelled      // stopped on request after `rows` records
  };
  Status status = Status::kDone;
  std::size_t rows = 0;  // records delivered
  std::string error;     // the driver's message of kQueryFailed

  bool Complete() const { return status == Status::kDone; }
};

// Rows go out in batches: a small first batch, so that the first rows of a
// large result show at once, then larger ones.
struct SearchBatching {
  std::size_t first = 200;
  std::size_t later = 5000;
};

// Receives the next records of a search, in query order.
using SearchBatchSink = std::function<void(std::vector<ACallLogInfo>&& batch)>;

// The caller name of a found record: the phone-book name of CallerID for
// CallType 0 and 2, of DTMF for other types; '' when that number is empty or
// `phone_book` is null (the phone book is off).
std::string SearchCallerName(const ACallLogInfo& record, const PhoneBookMatcher* phone_book);

// Runs a search on the call-record database: connects under CallLogDbLock,
// runs the statement of `conditions` on the shared connection, drops rows
// that fail the line filter, reads the others into records (texts trimmed,
// caller name by SearchCallerName) and hands them to `sink` in batches.
// `stop` is checked before every row. The lock is held until the last row is
// read, so `sink` must only hand the batch on (it must not wait for anything
// that may take CallLogDbLock). Never throws.
SearchOutcome RunRecordSearch(CallLogDb& db, const SearchConditions& conditions,
                              const PhoneBookMatcher* phone_book, const SearchBatchSink& sink,
                              std::stop_token stop = {}, SearchBatching batching = {});

}  // namespace kelvane::core::records
