#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/db/phone_book_matcher.h"
#include "core/records/record_search.h"

namespace kelvane::core::records {

// One search run on a thread of its own. Batches and then the outcome go to
// the callbacks, in order, on a second thread of the job that holds no lock
// while it calls them: a callback may queue its data to the GUI thread or
// even wait for it. The callbacks must not wait for the thread that destroys
// the job.
class SearchJob {
 public:
  using BatchCallback = std::function<void(std::vector<ACallLogInfo>&& batch)>;
  using DoneCallback = std::function<void(const SearchOutcome& outcome)>;

  // Starts the search at once; `db` outlives the job. `phone_book` names the
  // callers (PhoneBookCache::Matcher()); nullopt when the phone book is off.
  SearchJob(CallLogDb& db, SearchConditions conditions, std::optional<PhoneBookMatcher> phone_book,
            BatchCallback on_batch, DoneCallback on_done, SearchBatching batching = {});
  // Cancels and joins; no callback runs after it returns.
  ~SearchJob();
  SearchJob(const SearchJob&) = delete;
  SearchJob& operator=(const SearchJob&) = delete;

  // Stops the search after the row it is reading. The batches not yet handed
  // over are dropped; the outcome (kCancelled, or how it ended before) still
  // comes.
  void Cancel();

 private:
  void Search(std::stop_token stop, CallLogDb& db);
  void Deliver(std::stop_token stop);

  const SearchConditions conditions_;
  const std::optional<PhoneBookMatcher> phone_book_;
  const BatchCallback on_batch_;
  const DoneCallback on_done_;
  const SearchBatching batching_;

  std::mutex mutex_;  // guards the four below
  std::condition_variable_any wake_;
  std::deque<std::vector<ACallLogInfo>> pending_;
  std::optional<SearchOutcome> outcome_;
  bool cancelled_ = false;
  bool closing_ = false;  // the job is being destroyed: no more callbacks

  // Declared last: they start after, and join before, everything above.
  std::jthread deliverer_;
  std::jthread searcher_;
};

}  // namespace kelvane::core::records
