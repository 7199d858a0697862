/*
 * Sends each channel's number, line name and agent name to the devices on a worker thread, with
 * short pauses between commands. The names are copied from the channel table first, so the worker
 * needs neither the table nor its lock. The caller gets a future with the outcome, and a new push,
 * Stop or the destructor ends a running one early.
 */
#include "core/engine/line_name_pusher.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/devices/device.h"
#include "core/state/core_state.h"

namespace kelvane::core {
namespace {

constexpr auto kCommandGap = std::chrono::milliseconds(15);
constexpr auto kChannelGap = std::chrono::milliseconds(50);

}  // namespace

LineNamePusher::LineNamePusher(Device& device) : device_(device) {}

LineNamePusher::~LineNamePusher() {
  Stop();
}

std::future<LinePushOutcome> LineNamePusher::PushLineNamesToDevices(CoreState& state) {
  std::vector<Line> lines;
  {
    std::lock_guard lock(state.ChannelTableLock);
    const int count = state.ChannelTable.ChannelCount.load();
    for (int i = 0; i < count; ++i) {
      const ALineProInfo& pro = state.ChannelTable.rows[i].LinePro;
      lines.push_back({pro.LineName, pro.AgentName});
    }
  }
  // The single worker must be free before it is started again, so an earlier push ends here.
  Stop();
  // The pauses end early when the push is stopped.
  auto wake = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto outcome = std::make_shared<std::promise<LinePushOutcome>>();
  std::future<LinePushOutcome> result = outcome->get_future();
  // The worker holds a reference, so the device must outlive it; the destructor stops the worker.
  Device& device = device_;
  worker_.start(
      "linenames",
      [&device, lines = std::move(lines), wake, outcome](const std::atomic<bool>& running) {
        // Gives false once the push is stopped, which ends the current channel's commands too.
        auto pause = [&](std::chrono::milliseconds gap) {
          std::unique_lock lock(wake->first);
          wake->second.wait_for(lock, gap, [&] { return !running.load(); });
          return running.load();
        };
        // Every channel not reached counts as failed.
        LinePushOutcome done{static_cast<int>(lines.size()), static_cast<int>(lines.size())};
        const auto push = [&](int c, const Line& line) {
          bool took = device.set_channel_int(c, kChannelParamNumber, c + 1) == 0;
          if (!pause(kCommandGap)) return false;
          // The call stands before `took`, so this command is sent even when an earlier one
          // failed.
          took = device.set_channel_text(c, kChannelParamLineName, line.name) == 0 && took;
          if (!pause(kCommandGap)) return false;
          took = device.set_channel_text(c, kChannelParamAgentName, line.agent) == 0 && took;
          if (!pause(kCommandGap)) return false;
          took = device.set_channel_int(c, kChannelParamApply, c + 1) == 0 && took;
          // Counted before the last pause, so a stop during that pause does not turn a finished
          // channel into a failed one.
          if (took) --done.failed;
          return pause(kChannelGap);
        };
        for (std::size_t i = 0; i < lines.size() && running; ++i)
          if (!push(static_cast<int>(i), lines[i])) break;
        // Also reached after a stop, so a caller waiting on the future gets the partial outcome.
        outcome->set_value(done);
      },
      [wake] {
        // Taking the mutex keeps the wake-up from falling between a pause's check of `running` and
        // its wait.
        std::lock_guard lock(wake->first);
        wake->second.notify_all();
      });
  return result;
}

bool LineNamePusher::Running() const {
  return worker_.running();
}

void LineNamePusher::Stop() {
  worker_.stop();
}

}  // namespace kelvane::core
