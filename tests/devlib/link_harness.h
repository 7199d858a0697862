#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "instance/instance.h"
#include "link/box_link.h"
#include "platform/clock.h"
#include "temp_dir.h"

namespace kelvane::tavolink::testing_support {

// A library instance of its own for one test: "tavo.ini" in a fresh folder
// (with LibLogs beside it), a tick that moves only when the test says, and
// the events it has taken so far.
class LinkHarness {
 public:
  LinkHarness() { std::filesystem::create_directory(dir / "LibLogs"); }
  ~LinkHarness() { instance.release(); }

  // Writes the file and starts the library.
  int init(const std::string& tavo_ini) {
    write_file(dir / "tavo.ini", tavo_ini);
    instance.link().set_clock(&clock);
    instance.recording().set_clock(clock);
    EXPECT_EQ(instance.set_cfgfile((dir / "tavo.ini").c_str()), 0);
    return instance.init(0, 1005);
  }

  // Moves the tick of the link and of the recordings.
  void advance(std::uint32_t ms) { clock.advance(ms); }

  // Takes events until one matches among those taken since the last
  // forget() (all are kept in `seen`); empty after `timeout`.
  std::optional<tq_event> wait_event(const std::function<bool(const tq_event&)>& match,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (std::size_t next = from_;;) {
      drain();
      for (; next < seen.size(); ++next) {
        if (match(seen[next])) return seen[next];
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::optional<tq_event> wait_event(int code, int channel,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return wait_event([&](const tq_event& e) { return e.code == code && e.channel == channel; },
                      timeout);
  }

  // Waits until `condition` holds; false after `timeout`.
  static bool eventually(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Every event queued so far.
  std::vector<tq_event> drain() {
    tq_event e{};
    std::vector<tq_event> taken;
    while (instance.get_event(&e) == 0) {
      seen.push_back(e);
      taken.push_back(e);
    }
    return taken;
  }

  // Later waits look only at events taken from now on.
  void forget() {
    drain();
    from_ = seen.size();
  }

  int count(int code) const {
    int n = 0;
    for (const auto& e : seen)
      n += e.code == code ? 1 : 0;
    return n;
  }

  std::string logs() const { return read_logs(dir / "LibLogs"); }

  TempDir dir;
  platform::ManualClock clock{100000};
  Instance instance;
  std::vector<tq_event> seen;

 private:
  std::size_t from_ = 0;
};

// "tavo.ini" for the boxes of `sim` in connection mode 1.
inline std::string mode1_config(boxsim::Simulator& sim, const std::string& extra = {}) {
  std::string text =
      "[General]\nHeartTimeoutMs=30000\n[LogInfo]\nLogLevel=debug\n"
      "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n" +
      extra + "[Network]\nConnMode=1\nCount=" + std::to_string(sim.box_count()) + "\n";
  for (std::size_t b = 0; b < sim.box_count(); ++b) {
    const std::string n = std::to_string(b + 1);
    boxsim::Box& box = sim.box(b);
    text += "IP" + n + "=" + box.control_endpoint().address_text() + "\n";
    text += "Port" + n + "=" + std::to_string(box.control_endpoint().port) + "\n";
    text += "Board" + n + "ChanCount=" + std::to_string(box.channel_count()) + "\n";
    for (int c = 0; c < box.channel_count(); ++c) {
      text += "Board" + n + "Chan" + std::to_string(c + 1) +
              "Type=" + std::to_string(box.config().channel_types[static_cast<std::size_t>(c)]) +
              "\n";
    }
  }
  return text;
}

inline boxsim::BoxConfig quiet_box(std::vector<int> types = {3, 3}) {
  boxsim::BoxConfig config;
  config.channel_types = std::move(types);
  // Only what the PC asks for, so that a test sees each record it causes.
  config.status_report_ms = 0;
  config.status_block_ms = 0;
  return config;
}

}  // namespace kelvane::tavolink::testing_support
