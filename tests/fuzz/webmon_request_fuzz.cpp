// Requests of a web-monitor client through the receiver of a started
// library's web monitor, and the sender's pass after each. The input is a
// run of requests, each one byte (the sender's port and the time that
// passes) and 48 bytes of request; a shorter last one is sent as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "started_library.h"
#include "webmon/webmon_service.h"

namespace {

using namespace kelvane;

constexpr std::size_t kStep = 1 + tavolink::WebMonitor::kRequestSize;

// The host's tables: three columns, a row for each channel, two users.
// Started once so that it takes its allowed client from "tavo.ini", then
// stopped: its threads do not run beside the inputs, and what it sends
// goes nowhere.
tavolink::WebMonitor& Monitor() {
  static tavolink::WebMonitor* const monitor = [] {
    tavolink::WebMonitor& m = fuzz::Started().library.webmon();
    m.set_column_count(3);
    for (int column = 0; column < 3; ++column) {
      m.set_column_info(-1, column, ("Column " + std::to_string(column)).c_str());
      m.set_column_width(column, 40 + column, column % 3);
      for (int row = 0; row < 8; ++row)
        m.set_column_info(row, column, ("cell " + std::to_string(row)).c_str());
    }
    m.set_user_count(2);
    m.set_user_name(0, "monitor", 1, 2, 3);
    m.set_user_rights(0, "\x01\x01\x00\x01", 4);
    m.set_user_name(1, "viewer", 0, 0, 1);
    m.finish_user_info();
    if (m.start() != 0) __builtin_trap();
    m.stop(-1);
    return &m;
  }();
  return *monitor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolink::WebMonitor& monitor = Monitor();
  // Every input starts without a client.
  monitor.stop(-1);
  auto input = std::span(data, size);
  while (!input.empty()) {
    const std::uint8_t pick = input[0];
    const auto request = input.subspan(1, std::min(input.size(), kStep) - 1);
    input = input.subspan(std::min(input.size(), kStep));
    const platform::Endpoint from{0x7f000001, static_cast<std::uint16_t>(40000 + pick % 3)};
    monitor.on_request(request, from);
    fuzz::Started().clock.advance(std::uint32_t{pick} / 3 * 100);
    monitor.send_pass();
  }
  tq_webmon_userlog entry{};
  while (monitor.take_user_log(&entry) == 0) {
    if (::strnlen(entry.text, sizeof entry.text) == sizeof entry.text) __builtin_trap();
  }
  fuzz::DrainEvents(fuzz::Started().library);
  return 0;
}
