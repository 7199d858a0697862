/*
 * Answers questions about boxes, channels and the library from the tables and built-in constants,
 * without sending anything to a box. Board calls need an initialised library and a valid index,
 * channel calls go through the gate, and the library calls at the end check nothing but the
 * pointer.
 */
#include "control/device_info.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/channel_gate.h"
#include "base/library_state.h"
#include "base/tables.h"

namespace kelvane::tavolink {
namespace {

constexpr std::int32_t kSdkVersion = 0x70001;  // 1.0.7

}  // namespace

bool DeviceInfo::valid_board(int board) const {
  return state_.initialised && board >= 0 && board < tables_.board_count;
}

int DeviceInfo::board_serial(int board, char* text) const {
  if (!valid_board(board)) return -1;
  if (text == nullptr) return -2;
  const std::string serial = tables_.boards[board].serial.get();
  // The terminating zero is copied too, so the buffer must hold one byte more than the serial.
  std::memcpy(text, serial.c_str(), serial.size() + 1);
  return 0;
}

int DeviceInfo::board_version(int board, int kind, int form, char* text) const {
  if (!valid_board(board)) return -1;
  if (text == nullptr) return -2;
  if (kind != 1 && kind != 2) return -3;
  const board_entry& b = tables_.boards[board];
  const std::uint8_t byte = kind == 1 ? b.version[1] : b.version[0];
  const int high = byte >> 4;
  const int low = byte & 0x0f;
  // The nibbles go out as numbers, not digits: 0x21 with kind 2 gives the bytes 2, 1, 0. A nibble
  // of 0 therefore looks like the end of a string.
  if (form == 1) {
    text[0] = static_cast<char>(high);
    text[1] = static_cast<char>(low);
    text[2] = '\0';
  } else if (kind == 1) {
    // 0x40 is the code just before 'A', so a high nibble of 1 gives A and 15 gives O. The longest
    // result, such as "O.15", fits the 8 bytes.
    std::snprintf(text, 8, "%c.%d", 0x40 + high, low);
  } else {
    std::snprintf(text, 8, "%d.%d", high, low);
  }
  return 0;
}

int DeviceInfo::channel_state(int channel, int* state) const {
  if (gate_.check(channel) != 0 || state == nullptr) return -1;
  *state = tables_.channels[channel].line_state;
  return 0;
}

int DeviceInfo::channel_voltage(int channel, short* voltage) const {
  if (gate_.check(channel) != 0) return -1;
  if (voltage == nullptr) return -2;
  *voltage = 0;  // the boxes report no line voltage
  return 0;
}

// Succeeds with an empty text, as system_error_text does.
int DeviceInfo::channel_error_text(int channel, char* text) const {
  if (gate_.check(channel) != 0 || text == nullptr) return -1;
  text[0] = '\0';
  return 0;
}

int system_error_text(char* text) {
  if (text == nullptr) return -1;
  text[0] = '\0';
  return 0;
}

int sdk_version(int form, void* out) {
  if (out == nullptr) return -1;
  if (form == 1) {
    std::memcpy(out, &kSdkVersion, sizeof kSdkVersion);
  } else {
    // Written out apart from kSdkVersion, so the two must be changed together.
    std::snprintf(static_cast<char*>(out), 16, "%d.%d.%d", 1, 0, 7);
  }
  return 0;
}

int driver_name(char* text) {
  if (text == nullptr) return -1;
  std::memcpy(text, "tqboard", sizeof "tqboard");
  return 0;
}

}  // namespace kelvane::tavolink
