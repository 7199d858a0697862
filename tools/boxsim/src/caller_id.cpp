#include "boxsim/caller_id.h"

namespace kelvane::boxsim {
namespace {

void append(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

void append_param(std::vector<std::uint8_t>& out, std::uint8_t type, std::string_view value) {
  out.push_back(type);
  out.push_back(static_cast<std::uint8_t>(value.size()));
  append(out, value);
}

}  // namespace

std::vector<std::uint8_t> encode_fsk(const FskCallerId& cid) {
  std::vector<std::uint8_t> body;
  std::uint8_t type = 0x04;
  if (cid.format == FskFormat::kSingle) {
    append(body, cid.date_time.substr(0, 8));
    append(body, cid.number);
  } else {
    type = 0x80;
    append_param(body, 0x01, cid.date_time.substr(0, 8));
    append_param(body, 0x02, cid.number);
    if (!cid.name.empty()) append_param(body, 0x07, cid.name);
  }
  std::vector<std::uint8_t> out;
  out.push_back(type);
  out.push_back(static_cast<std::uint8_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  unsigned sum = 0;
  for (auto b : out)
    sum += b;
  // Two's complement: message plus checksum is 0 modulo 256.
  auto checksum = static_cast<std::uint8_t>(0x100 - (sum & 0xff));
  if (cid.bad_checksum) checksum = static_cast<std::uint8_t>(checksum + 1);
  out.push_back(checksum);
  return out;
}

}  // namespace kelvane::boxsim
