// Datagrams of the large-data socket (received SMS records, their text in
// UCS-2 hex or eight-bit) through the SMS service of a started library; the
// body also goes through the hex conversion export.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "sms/sms_service.h"
#include "started_library.h"

namespace {

// A text field of the C interface ends within its array.
template <std::size_t N>
void CheckEnds(const char (&field)[N]) {
  if (::strnlen(field, N) == N) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  tavolink::Instance& library = fuzz::Started().library;
  // The first byte picks the sending board (the second does not exist), the
  // rest is the datagram.
  if (size == 0) return 0;
  const auto datagram = std::span(data + 1, size - 1);
  tavolink::SmsService& sms = library.sms();
  sms.on_datagram(datagram, data[0] % 2);
  tq_recv_smsinfo info{};
  while (sms.take_received(&info) == 0) {
    CheckEnds(info.sender);
    CheckEnds(info.timestamp);
    CheckEnds(info.text);
    if (info.channel < 0 || info.channel >= library.tables().channel_count) __builtin_trap();
  }
  fuzz::DrainEvents(library);

  const std::string hex(reinterpret_cast<const char*>(datagram.data()), datagram.size());
  char text[tavolink::SmsService::kTextBytes] = "";
  if (tavolink::SmsService::convert_hex(text, hex.c_str()) != 0) __builtin_trap();
  CheckEnds(text);
  return 0;
}
