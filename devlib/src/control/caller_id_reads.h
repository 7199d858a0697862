#pragma once

namespace kelvane::tavolink {

class BoxLink;
class ChannelGate;
class Tables;

// The caller-ID exports: numbers and verify texts of a channel, copied out
// under the channel's caller-ID lock.
class CallerIdReads {
 public:
  CallerIdReads(const ChannelGate& gate, const Tables& tables, BoxLink& link)
      : gate_(gate), tables_(tables), link_(link) {}

  // Caller number (64 bytes) of a channel of type 1, 3 or 5; -1 otherwise.
  int get_callerid(int handle, char* text);
  // Selector 0 the caller number, 1 the second one (types 1 and 3); -2 for
  // another selector.
  int get_callerid2(int handle, char* text, int selector);
  // Called number (32 bytes) of a channel of type 1, 3 or 5.
  int get_calleeid(int handle, char* text);
  // Kind 1 the caller-ID verify text, kind 2 the DTMF verify text (128 bytes).
  int get_ch_verifyinfo(int channel, int kind, char* text);

 private:
  const ChannelGate& gate_;
  const Tables& tables_;
  // Holds the caller-ID work areas of the channels.
  BoxLink& link_;
};

}  // namespace kelvane::tavolink
