#pragma once

namespace kelvane::tavolink {

class Instance;

// Information about the boxes, the channels and the library.
int board_serial(Instance& instance, int board, char* text);
// kind 1: the second version byte as a letter and a digit ("A.3" for 0x13);
// kind 2: the first as two numbers ("2.1" for 0x21). form 1 writes the two
// nibbles and a zero byte instead of text.
int board_version(Instance& instance, int board, int kind, int form, char* text);
int channel_state(Instance& instance, int channel, int* state);
int channel_voltage(Instance& instance, int channel, short* voltage);
int channel_error_text(Instance& instance, int channel, char* text);
int system_error_text(char* text);
int sdk_version(int form, void* out);
int driver_name(char* text);

}  // namespace kelvane::tavolink
