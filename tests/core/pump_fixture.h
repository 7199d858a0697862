#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/devices/device_event_codes.h"
#include "core/devices/mendro_link.h"
#include "core/engine/engine.h"
#include "engine_fixture.h"

namespace kelvane::core::testing {

// The engine on the scripted device: one box of four recording channels,
// every line on hook. The notifications are written down; the message
// server's listeners are off, so the real link is never asked.
class PumpTest : public EngineTest {
 public:
  PumpTest() : engine_(ctx_, link_) {
    StartDevices();
    for (int c = 0; c < 4; ++c)
      Channel(c, [](AChanInfo& ch) { ch.LineState = core::line_state::kOnHook; });
    engine_.OnBoardConnectionChanged = [this](int b, bool on) { boards_.push_back({b, on}); };
    engine_.OnChannelCallActivity = [this](int c, bool on) { activity_.push_back({c, on}); };
    engine_.PlayStartSound = [this](const std::filesystem::path& p) { sounds_.push_back(p); };
  }

  // Queues the events and runs one pass.
  void Pump(std::initializer_list<DeviceEvent> events) {
    for (const DeviceEvent& e : events)
      device_.events.push_back(e);
    engine_.PumpDeviceEvents();
  }
  // Keys typed on a line, one pass each.
  void Keys(int c, std::string_view keys) {
    for (char k : keys)
      Pump({{kEvDtmf, c, k}});
  }
  // Puts an empty file where the channel records, as the device library would.
  void TouchRecording(int c) {
    const std::filesystem::path path = Ch(c).WaveFullPath;
    ASSERT_FALSE(path.empty());
    std::filesystem::create_directories(path.parent_path());
    home_.Write(std::filesystem::relative(path, home_.path()), "");
  }
  bool Logged(std::string_view text) { return SystemLog().find(text) != std::string::npos; }

  using EngineTest::Advance;
  using EngineTest::Ch;
  using EngineTest::Channel;
  using EngineTest::device_;
  using EngineTest::home_;
  using EngineTest::Settings;
  using EngineTest::state_;
  using EngineTest::store_;

  MendroLink link_;
  Engine engine_;
  std::vector<std::pair<int, bool>> boards_;
  std::vector<std::pair<int, bool>> activity_;
  std::vector<std::filesystem::path> sounds_;
};

}  // namespace kelvane::core::testing
