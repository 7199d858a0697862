// Datagrams from a box through the record splitter, the dispatcher, the
// channel state machine and the caller-ID decoders of a started library.
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/box_link.h"
#include "started_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  tavolink::Instance& library = fuzz::Started().library;
  // The first byte picks the board's link state (online or not), the rest
  // is the datagram.
  if (size == 0) return 0;
  library.tables().boards[0].link_state =
      data[0] % 2 == 0 ? tavolink::kLinkOnline : tavolink::kLinkWaitRequest;
  library.link().messages().on_datagram(std::span(data + 1, size - 1), 0);
  fuzz::Started().clock.advance(1000);
  for (int c = 0; c < 8; ++c)
    library.link().channels().dtmf_cid_poll(c);
  fuzz::DrainEvents(library);
  tq_calllognote_info note{};
  while (library.link().messages().take_note(&note) == 0) {
  }
  return 0;
}
