#pragma once

namespace kelvane::tavolink {

class Tables;
struct LibraryState;

// The common channel check of the exports.
class ChannelGate {
 public:
  ChannelGate(const LibraryState& state, const Tables& tables) : state_(state), tables_(tables) {}

  // -1 when the library is not started, the index is out of range or the
  // channel is not open, else 0.
  int check(int handle) const;

 private:
  const LibraryState& state_;
  const Tables& tables_;
};

}  // namespace kelvane::tavolink
