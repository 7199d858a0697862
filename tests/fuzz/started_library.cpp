/*
 * Sets up one device library that the whole process shares, and empties its event queue on
 * request. The constructor writes a temporary ini file, hands over the clock and the file's path,
 * calls init, and only then deletes the folder.
 */
#include "started_library.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/box_link.h"
#include "scratch_folder.h"

namespace kelvane::fuzz {

StartedLibrary::StartedLibrary() {
  const auto dir = ScratchFolder("tavolink_fuzz");
  std::ofstream(dir / "tavo.ini")
      << "[Network]\nConnMode=2\nCount=1\nSerial1=FUZZ\nBoard1ChanCount=8\n"
         "Board1Chan1Type=3\nBoard1Chan2Type=1\nBoard1Chan3Type=5\nBoard1Chan4Type=2\n"
         "Board1Chan5Type=3\nBoard1Chan6Type=1\nBoard1Chan7Type=5\nBoard1Chan8Type=6\n"
         "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n"
         "[WebMon]\nIP=127.0.0.1\nPort=0\nClientIP=127.0.0.1\n";
  library.link().set_clock(&clock);
  library.webmon().set_clock(&clock);
  library.set_cfgfile((dir / "tavo.ini").c_str());
  library.init(0, 1005);
  // The second half of the box decodes the Japanese caller-ID format.
  for (int c = 4; c < 8; ++c)
    library.tables().channels[c].country = 81;
  std::filesystem::remove_all(dir);
}

StartedLibrary& Started() {
  static StartedLibrary* const fixture = [] {
    // The object is never deleted, so its destructor does not run at exit; the exit handler calls
    // release on the library instead.
    auto* f = new StartedLibrary();
    std::atexit([] { Started().library.release(); });
    return f;
  }();
  return *fixture;
}

void DrainEvents(tavolink::Instance& library) {
  tq_event event{};
  while (library.get_event(&event) == 0) {
  }
}

}  // namespace kelvane::fuzz
