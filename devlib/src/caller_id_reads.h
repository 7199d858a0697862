#pragma once

namespace kelvane::tavolink {

class Instance;

// The caller-ID exports: numbers and verify texts of a channel, copied out
// under the channel's caller-ID lock.

// Caller number (64 bytes) of a channel of type 1, 3 or 5; -1 otherwise.
int get_callerid(Instance& instance, int handle, char* text);
// Selector 0 the caller number, 1 the second one (types 1 and 3); -2 for
// another selector.
int get_callerid2(Instance& instance, int handle, char* text, int selector);
// Called number (32 bytes) of a channel of type 1, 3 or 5.
int get_calleeid(Instance& instance, int handle, char* text);
// Kind 1 the caller-ID verify text, kind 2 the DTMF verify text (128 bytes).
int get_ch_verifyinfo(Instance& instance, int channel, int kind, char* text);

}  // namespace kelvane::tavolink
