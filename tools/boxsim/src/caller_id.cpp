#include "boxsim/caller_id.h"

namespace kelvane::boxsim {
namespace {

void append(std::vector<std::uint8_t>& out, std::string_view text) {
  for (const char c : text)
    out.push_back(static_cast<std::uint8_t>(c));
}

void append_param(std::vector<std::uint8_t>& out, std::uint8_t type, std::string_view value) {
  out.push_back(type);
  out.push_back(static_cast<std::uint8_t>(value.size()));
  append(out, value);
}

}  // namespace

std::vector<std::uint8_t> encode_fsk(const FskCallerId& cid) {
  const bool single = cid.format == FskFormat::kSingle;
  // The body follows the type and length bytes; its length is filled in once it is known.
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(single ? 0x04 : 0x80), 0};
  if (single) {
    append(out, cid.date_time.substr(0, 8));
    append(out, cid.number);
  } else {
    append_param(out, 0x01, cid.date_time.substr(0, 8));
    append_param(out, 0x02, cid.number);
    if (!cid.name.empty()) append_param(out, 0x07, cid.name);
  }
  out[1] = static_cast<std::uint8_t>(out.size() - 2);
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
