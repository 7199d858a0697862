#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/alarms/tick_counter.h"
#include "core/engine/housekeeping.h"

namespace kelvane::core {

struct EngineContext;

// The recording space, on each 5 s tick: measures the free space (kept in
// FreeRecordSpaceMB when it could be measured), chooses the folder of the
// next recording, runs the daily history deletion and, every second tick,
// the disk-full cleaning. A cleaning pass that deleted no file holds the
// cleaning back until the free space changes.
class DiskKeeper {
 public:
  explicit DiskKeeper(EngineContext& ctx);

  void SecondTick();

  // What the last tick found: the free space in MB (empty when it could not
  // be measured) and the folder of the next recording ('' when none has
  // room; empty before the first tick, when nothing is known yet).
  // Any thread: copies taken under the keeper's lock.
  std::optional<int> FreeSpaceMB() const;
  std::optional<std::string> RecordDir() const;

 private:
  void Clean();

  EngineContext& ctx_;
  DiskCleaningGate gate_;
  TickCounter cleaning_counter_{2, 0};
  mutable std::mutex found_lock_;
  std::optional<int> free_mb_;
  std::optional<std::string> record_dir_;
};

}  // namespace kelvane::core
