#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>

namespace kelvane::core {

class CoreState;

// Applies the seating template that the rules of [AutoSeatingInfo] choose to
// the channel table (linepro.ini is not written). A template is applied once
// and again only after another one was, or after AgentsChanged.
class AutoSeating {
 public:
  explicit AutoSeating(CoreState& state);

  // One pass at wall-clock `now`: nothing unless AutoApply is set and the
  // rules choose a template other than the last applied one. Its seat rows
  // by channel: a channel below 1 is skipped, the first beyond the channel
  // count ends the pass. A database error leaves the last applied template
  // as it was, so the next pass tries again. On the ticking thread.
  void Run(std::chrono::system_clock::time_point now);
  // An agent was added, edited or deleted: the next pass applies the chosen
  // template again. Any thread.
  void AgentsChanged();
  // The template applied last; -1 none. Any thread.
  int LastApplied() const { return last_applied_.load(); }

 private:
  CoreState& state_;
  std::filesystem::path file_;  // Agents.dat
  std::atomic<int> last_applied_{-1};
};

}  // namespace kelvane::core
