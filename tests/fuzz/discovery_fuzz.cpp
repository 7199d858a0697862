// Feeds arbitrary bytes to the device manager's reply parser and, as text, to
// the dotted-address parser that reads what the user typed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "devmgr/discovery_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane::devmgr;
  const auto reply = parse_reply(std::as_bytes(std::span(data, size)));
  if (reply && size != kReplySize) __builtin_trap();
  if (reply) {
    if (const auto* answer = std::get_if<SearchAnswer>(&*reply)) {
      if (answer->serial.size() > 16 || answer->firmware.size() > 6) __builtin_trap();
      (void)line_count(answer->serial);
    }
  }
  const DottedAddress parsed =
      parse_dotted_address(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed.ok() && address_text(parsed.bytes).size() > size) __builtin_trap();
  return 0;
}
