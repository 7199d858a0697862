/*
 * Holds one source channel per listener and checks each index against a size that is zero until
 * create, so lookups and changes are refused.
 */
#include "listen/listen_table.h"

#include <algorithm>

namespace kelvane::tavolink {

void ListenTable::create(int channel_count) {
  // Entries are cleared before the new size is stored, so a table just made starts with no
  // listeners.
  for (auto& s : sources_)
    s = -1;
  size_ = std::clamp(channel_count, 0, kMaxChannels);
}

void ListenTable::destroy() {
  size_ = 0;
}

void ListenTable::set_playing_check(std::function<bool(int channel)> playing) {
  playing_ = std::move(playing);
}

int ListenTable::listen(int channel, int listener) {
  if (!in_table(channel) || !in_table(listener)) return -2;
  if (playing_ && playing_(listener)) return -3;
  sources_[listener] = channel;
  return 0;
}

int ListenTable::unlisten(int channel) {
  if (!in_table(channel)) return -2;
  sources_[channel] = -1;
  return 0;
}

int ListenTable::source(int listener) const {
  return in_table(listener) ? sources_[listener].load() : -1;
}

}  // namespace kelvane::tavolink
