// Datagrams from a box through the record splitter, the dispatcher, the
// channel state machine and the caller-ID decoders of a started library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>

#include <unistd.h>

#include "instance/instance.h"
#include "link/box_link.h"
#include "platform/clock.h"

namespace {

using namespace kelvane;

// One box of eight channels of every type, waiting for its connection
// request on 127.0.0.1 (nothing arrives: the input is fed directly).
struct StartedLibrary {
  StartedLibrary() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tavolink_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tavo.ini")
        << "[Network]\nConnMode=2\nCount=1\nSerial1=FUZZ\nBoard1ChanCount=8\n"
           "Board1Chan1Type=3\nBoard1Chan2Type=1\nBoard1Chan3Type=5\nBoard1Chan4Type=2\n"
           "Board1Chan5Type=3\nBoard1Chan6Type=1\nBoard1Chan7Type=5\nBoard1Chan8Type=6\n"
           "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n";
    library.link().set_clock(&clock);
    library.set_cfgfile((dir / "tavo.ini").c_str());
    library.init(0, 1005);
    // The second half of the box decodes the Japanese caller-ID format.
    for (int c = 4; c < 8; ++c)
      library.tables().channels[c].country = 81;
    std::filesystem::remove_all(dir);
  }

  platform::ManualClock clock;
  tavolink::Instance library;
};

StartedLibrary& started() {
  // Made once; its threads stop at exit, before the objects go.
  static StartedLibrary* const fixture = [] {
    auto* f = new StartedLibrary();
    std::atexit([] { started().library.release(); });
    return f;
  }();
  return *fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolink::Instance& library = started().library;
  // The first byte picks the board's link state (online or not), the rest
  // is the datagram.
  if (size == 0) return 0;
  library.tables().boards[0].link_state =
      data[0] % 2 == 0 ? tavolink::kLinkOnline : tavolink::kLinkWaitRequest;
  library.link().messages().on_datagram(std::span(data + 1, size - 1), 0);
  started().clock.advance(1000);
  for (int c = 0; c < 8; ++c)
    library.link().channels().dtmf_cid_poll(c);
  tq_event event{};
  while (library.get_event(&event) == 0) {
  }
  tq_calllognote_info note{};
  while (library.link().messages().take_note(&note) == 0) {
  }
  return 0;
}
