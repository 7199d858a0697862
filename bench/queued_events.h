#pragma once

#include "tavolink.h"

namespace kelvane::bench {

// The device library's event queue holds this many events.
inline constexpr int kQueueCapacity = 1023;

// Fills the device library's queue: one `code` event for each of `channels`
// lines, then `filler_code` events up to the queue's capacity, so that one
// engine pass meets a full queue.
inline void QueueFullTick(int channels, int code, int filler_code, int filler_param) {
  for (int c = 0; c < channels; ++c) {
    const tq_event e{code, c, 0, 0};
    tq_put_event(&e);
  }
  for (int c = 0; c < kQueueCapacity - channels; ++c) {
    const tq_event e{filler_code, c, filler_param, 0};
    tq_put_event(&e);
  }
}

}  // namespace kelvane::bench
