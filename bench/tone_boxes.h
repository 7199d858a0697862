#pragma once

#include <optional>
#include <string>

#include "boxsim/simulator.h"
#include "core/devices/device.h"

namespace kelvane::bench {

// Adds `boxes` simulated boxes of `per_box` recording lines that all play a
// 440 Hz tone, and gives the tavo.ini that points the device library at them
// (the PC on 127.0.0.1, any free ports, long heartbeats, errors only in the
// library's log); none when a box cannot be added.
inline std::optional<std::string> AddToneBoxes(boxsim::Simulator& sim, int boxes, int per_box) {
  std::string ini =
      "[General]\nHeartTimeoutMs=30000\n[LogInfo]\nLogLevel=error\n"
      "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n[Network]\nConnMode=1\nCount=" +
      std::to_string(boxes) + "\n";
  for (int b = 0; b < boxes; ++b) {
    boxsim::BoxConfig box;
    box.channel_types.assign(per_box, core::kChanTypeRecording);
    box.control_port = 0;
    if (sim.add_box(box)) return std::nullopt;
    sim.box(b).set_voice(-1, boxsim::VoiceSource::tone(440));
    const std::string n = std::to_string(b + 1);
    const auto at = sim.box(b).control_endpoint();
    ini += "IP" + n + "=" + at.address_text() + "\nPort" + n + "=" + std::to_string(at.port) +
           "\nBoard" + n + "ChanCount=" + std::to_string(per_box) + "\n";
  }
  return ini;
}

}  // namespace kelvane::bench
