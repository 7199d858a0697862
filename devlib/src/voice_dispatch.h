#pragma once

#include <cstdint>
#include <span>

namespace kelvane::tavolink {

class Instance;

// Hands one voice record (160 A-law bytes) of a channel to the channel's
// consumers. `channel` is a valid global index: the caller checked it.
void dispatch_voice(Instance& instance, int channel, std::span<const std::uint8_t> alaw);

// True when the channel's voice stream must run (it is recorded, listened to
// on the PC or heard by a web-monitor client), so that a box that logs in
// again is asked for it once more.
bool channel_wants_stream(Instance& instance, int channel);

}  // namespace kelvane::tavolink
