#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::boxsim {

// The bytes of an FSK caller-ID message as a box passes them on (Bellcore /
// ETSI data link layer: message type, length, body, checksum).
enum class FskFormat {
  kSingle,    // 0x04: date and time (8 digits), then the number
  kMultiple,  // 0x80: date-time parameter (1), calling number (2), optional name (7)
};

struct FskCallerId {
  std::string number;
  FskFormat format = FskFormat::kSingle;
  std::string date_time = "01011200";  // MMDDhhmm
  std::string name;                    // multiple format only; empty = no name parameter
  bool bad_checksum = false;
};

std::vector<std::uint8_t> encode_fsk(const FskCallerId& cid);

}  // namespace kelvane::boxsim
