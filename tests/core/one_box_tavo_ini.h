#pragma once

#include <string>

#include "platform/net_address.h"

namespace kelvane::core::testing {

// A "tavo.ini" for one box at `box` with `channels` channels, the PC on
// 127.0.0.1 with any free ports (mode 1).
inline std::string OneBoxTavoIni(const platform::Endpoint& box, int channels,
                                 int heart_timeout_ms) {
  std::string text = "[General]\nHeartTimeoutMs=";
  text.append(std::to_string(heart_timeout_ms))
      .append("\n[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n")
      .append("[Network]\nConnMode=1\nCount=1\nIP1=")
      .append(box.address_text())
      .append("\nPort1=")
      .append(std::to_string(box.port))
      .append("\nBoard1ChanCount=")
      .append(std::to_string(channels))
      .append("\n");
  return text;
}

}  // namespace kelvane::core::testing
