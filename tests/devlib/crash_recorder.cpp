// A recording process for crash tests, on libtavolink through its C header:
//
//   crash_recorder TAVO_INI CHANNEL FILE CODE
//
// starts the library, waits for the first box to log in and records the
// channel into FILE as a wave file in CODE. It then records until it is
// killed, or until its standard input closes (the test that started it is
// gone). Exit codes: 2 bad arguments, 3 the library or the box did not come
// up, 4 the recording did not start.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "tavolink.h"

namespace {

bool wait_connected(std::chrono::seconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    tq_event e{};
    while (tq_get_event_async(&e) == 0) {
      if (e.code == TQEV_NETDEV_CONNECTED && e.channel == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: crash_recorder TAVO_INI CHANNEL FILE CODE\n");
    return 2;
  }
  const int channel = std::atoi(argv[2]);
  const char* file = argv[3];
  const int code = std::atoi(argv[4]);

  if (tq_set_cfgfile(argv[1]) != 0 || tq_init(0, 1005) != 0) {
    std::fprintf(stderr, "crash_recorder: tq_init failed\n");
    return 3;
  }
  if (tq_open(channel) != channel || !wait_connected(std::chrono::seconds(10))) {
    std::fprintf(stderr, "crash_recorder: the box did not log in\n");
    tq_release();
    return 3;
  }
  if (tq_record_file_async(channel, file, code) != 0) {
    std::fprintf(stderr, "crash_recorder: the recording did not start\n");
    tq_release();
    return 4;
  }
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  tq_release();
  return 0;
}
