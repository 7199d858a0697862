/*
 * Runs a record search on one thread and feeds its callbacks from another, through a queue and an
 * outcome slot that share one mutex. The searcher pushes batches while it reads and sets the
 * outcome last; the deliverer empties the queue before it looks at the outcome, which keeps the
 * order. A slow callback lets the queue grow instead of holding up the reading.
 */
#include "core/records/search_job.h"

namespace kelvane::core::records {

SearchJob::SearchJob(CallLogDb& db, SearchConditions conditions,
                     std::optional<PhoneBookMatcher> phone_book, BatchCallback on_batch,
                     DoneCallback on_done, SearchBatching batching)
    : conditions_(std::move(conditions)),
      phone_book_(std::move(phone_book)),
      on_batch_(std::move(on_batch)),
      on_done_(std::move(on_done)),
      batching_(batching),
      deliverer_([this](std::stop_token stop) { Deliver(stop); }),
      searcher_([this, &db](std::stop_token stop) { Search(stop, db); }) {}

SearchJob::~SearchJob() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    cancelled_ = true;
    pending_.clear();
  }
  // The searcher first: it may still hand over its outcome.
  searcher_.request_stop();
  searcher_.join();
  // No notify is needed: the wait in Deliver takes the stop token, so this request wakes it.
  deliverer_.request_stop();
  deliverer_.join();
}

void SearchJob::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    pending_.clear();
  }
  searcher_.request_stop();
}

void SearchJob::Search(std::stop_token stop, CallLogDb& db) {
  const SearchOutcome outcome = RunRecordSearch(
      db, conditions_, phone_book_ ? &*phone_book_ : nullptr,
      [this](std::vector<ACallLogInfo>&& batch) {
        {
          std::lock_guard lock(mutex_);
          // A batch read before the stop request takes effect is dropped here, or it would refill
          // the queue that Cancel cleared.
          if (cancelled_) return;
          pending_.push_back(std::move(batch));
        }
        wake_.notify_one();
      },
      stop, batching_);
  {
    std::lock_guard lock(mutex_);
    outcome_ = outcome;
  }
  wake_.notify_one();
}

void SearchJob::Deliver(std::stop_token stop) {
  for (;;) {
    std::vector<ACallLogInfo> batch;
    std::optional<SearchOutcome> outcome;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop,
                 [this] { return closing_ || !pending_.empty() || outcome_.has_value(); });
      if (closing_ || stop.stop_requested()) return;
      if (!pending_.empty()) {
        batch = std::move(pending_.front());
        pending_.pop_front();
      } else {
        outcome = outcome_;
      }
    }
    if (outcome) {
      if (on_done_) on_done_(*outcome);
      return;
    }
    if (on_batch_) on_batch_(std::move(batch));
  }
}

}  // namespace kelvane::core::records
