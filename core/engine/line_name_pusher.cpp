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

void LineNamePusher::PushLineNamesToDevices(CoreState& state) {
  std::vector<Line> lines;
  {
    std::lock_guard lock(state.ChannelTableLock);
    const int count = state.ChannelTable.ChannelCount.load();
    for (int i = 0; i < count; ++i) {
      const ALineProInfo& pro = state.ChannelTable.rows[i].LinePro;
      lines.push_back({pro.LineName, pro.AgentName});
    }
  }
  Stop();
  // The pauses end early when the push is stopped.
  auto wake = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  Device& device = device_;
  worker_.start(
      "linenames",
      [&device, lines = std::move(lines), wake](const std::atomic<bool>& running) {
        auto pause = [&](std::chrono::milliseconds gap) {
          std::unique_lock lock(wake->first);
          wake->second.wait_for(lock, gap, [&] { return !running.load(); });
          return running.load();
        };
        for (std::size_t i = 0; i < lines.size(); ++i) {
          const int c = static_cast<int>(i);
          if (!running) return;
          device.set_channel_int(c, kChannelParamNumber, c + 1);
          if (!pause(kCommandGap)) return;
          device.set_channel_text(c, kChannelParamLineName, lines[i].name);
          if (!pause(kCommandGap)) return;
          device.set_channel_text(c, kChannelParamAgentName, lines[i].agent);
          if (!pause(kCommandGap)) return;
          device.set_channel_int(c, kChannelParamApply, c + 1);
          if (!pause(kChannelGap)) return;
        }
      },
      [wake] {
        std::lock_guard lock(wake->first);
        wake->second.notify_all();
      });
}

bool LineNamePusher::Running() const {
  return worker_.running();
}

void LineNamePusher::Stop() {
  worker_.stop();
}

}  // namespace kelvane::core
