#include "core/engine/call_filing.h"

#include <utility>

#include "core/db/call_log_store.h"

namespace kelvane::core {

CallFiling::CallFiling(CallLogStore& store) : store_(store) {}

CallFiling::Batch::Batch(CallFiling& filing) : filing_(filing) {
  std::lock_guard lock(filing_.mutex_);
  if (filing_.depth_ > 0 && !filing_.Holds()) return;
  outermost_ = filing_.depth_ == 0;
  if (outermost_) filing_.holder_ = std::this_thread::get_id();
  ++filing_.depth_;
}

CallFiling::Batch::~Batch() {
  {
    std::lock_guard lock(filing_.mutex_);
    if (!filing_.Holds()) return;
    if (!outermost_) {
      --filing_.depth_;
      return;
    }
  }
  // Still held while storing: what the steps file joins this batch.
  filing_.StoreWaiting();
  std::lock_guard lock(filing_.mutex_);
  filing_.depth_ = 0;
  filing_.holder_ = {};
}

bool CallFiling::Holds() const {
  return depth_ > 0 && holder_ == std::this_thread::get_id();
}

void CallFiling::File(ACallLogInfo record, std::function<void(const ACallLogInfo&)> then) {
  {
    std::lock_guard lock(mutex_);
    if (Holds()) {
      steps_.push_back({records_.size(), std::move(then), {}});
      records_.push_back(std::move(record));
      return;
    }
  }
  store_.Insert(record);
  if (then) then(record);
}

void CallFiling::Then(std::function<void()> step) {
  {
    std::lock_guard lock(mutex_);
    if (Holds() && !steps_.empty()) {
      steps_.push_back({Step::kNoRecord, {}, std::move(step)});
      return;
    }
  }
  if (step) step();
}

void CallFiling::StoreWaiting() {
  for (;;) {
    std::vector<ACallLogInfo> records;
    std::vector<Step> steps;
    {
      std::lock_guard lock(mutex_);
      if (!Holds() || steps_.empty()) return;
      records.swap(records_);
      steps.swap(steps_);
    }
    Store(records);
    for (const Step& step : steps) {
      if (step.record != Step::kNoRecord) {
        if (step.after_record) step.after_record(records[step.record]);
      } else if (step.after) {
        step.after();
      }
    }
  }
}

void CallFiling::Store(const std::vector<ACallLogInfo>& records) {
  if (records.empty()) return;
  if (records.size() > 1 && store_.InsertBatch(records) == 0) return;
  // The batch is all or nothing. When it fails, each record is stored on its
  // own, so that one record the database refuses cannot take the others with
  // it, and a record that still fails is reported as a single insert reports
  // it.
  for (const ACallLogInfo& record : records)
    store_.Insert(record);
}

}  // namespace kelvane::core
