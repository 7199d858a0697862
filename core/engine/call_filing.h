#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/model/call_log_info.h"

namespace kelvane::core {

class CallLogStore;

// Call records on their way into the call-record database, and the steps
// that must wait for them. While a batch is open, the records that its
// thread files wait here and go into the database together, in one
// transaction, when the batch closes or StoreWaiting is called: the calls
// that end in one engine tick cost one commit (one disk flush) instead of one
// each. Without an open batch a record is stored at once, as is the record
// of any other thread. The steps that follow a record (its record-log line,
// notifications of the call's end) run after the database has it, in the
// order they were given.
class CallFiling {
 public:
  explicit CallFiling(CallLogStore& store);
  CallFiling(const CallFiling&) = delete;
  CallFiling& operator=(const CallFiling&) = delete;

  // Opens a batch for the calling thread for its lifetime; one opened inside
  // it joins it. Closing the outermost stores what waits. A batch opened
  // while another thread holds one changes nothing.
  class Batch {
   public:
    explicit Batch(CallFiling& filing);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    CallFiling& filing_;
    bool outermost_ = false;
  };

  // Stores `record`, then runs `then` with it: once the row is committed, or
  // once the store has reported it as failed.
  void File(ACallLogInfo record, std::function<void(const ACallLogInfo&)> then);
  // Runs `step` after every record filed so far; at once when none waits.
  void Then(std::function<void()> step);
  // Stores the records waiting for the calling thread and runs their steps
  // (and those of any record filed by the steps).
  void StoreWaiting();

 private:
  struct Step {
    static constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);
    std::size_t record = kNoRecord;  // index into the records of its batch
    std::function<void(const ACallLogInfo&)> after_record;
    std::function<void()> after;
  };

  bool Holds() const;  // under mutex_
  void Store(const std::vector<ACallLogInfo>& records);

  CallLogStore& store_;
  std::mutex mutex_;
  std::thread::id holder_;  // the thread of the open batch
  int depth_ = 0;
  std::vector<ACallLogInfo> records_;
  std::vector<Step> steps_;
};

}  // namespace kelvane::core
