#pragma once

namespace kelvane::tavolink {

class ChannelGate;
class Tables;
struct LibraryState;

// Information about the boxes and the channels.
class DeviceInfo {
 public:
  DeviceInfo(const LibraryState& state, const ChannelGate& gate, const Tables& tables)
      : state_(state), gate_(gate), tables_(tables) {}

  int board_serial(int board, char* text) const;
  // kind 1: the second version byte as a letter and a digit ("A.3" for 0x13);
  // kind 2: the first as two numbers ("2.1" for 0x21). form 1 writes the two
  // nibbles and a zero byte instead of text.
  int board_version(int board, int kind, int form, char* text) const;
  int channel_state(int channel, int* state) const;
  int channel_voltage(int channel, short* voltage) const;
  int channel_error_text(int channel, char* text) const;

 private:
  bool valid_board(int board) const;

  const LibraryState& state_;
  const ChannelGate& gate_;
  const Tables& tables_;
};

// Information about the library.
int system_error_text(char* text);
int sdk_version(int form, void* out);
int driver_name(char* text);

}  // namespace kelvane::tavolink
