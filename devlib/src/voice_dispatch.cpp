#include "voice_dispatch.h"

#include "box_link.h"
#include "instance.h"

namespace kelvane::tavolink {

void dispatch_voice(Instance& instance, int channel, std::span<const std::uint8_t> alaw) {
  instance.link().count_voice_record(channel);
  instance.recording().push_voice(channel, alaw);
  instance.pc_monitor().push_voice(channel, alaw);
}

bool channel_wants_stream(Instance& instance, int channel) {
  return instance.recording().is_recording(channel) || instance.pc_monitor().listening_to(channel);
}

void stop_channel_media(Instance& instance, int channel) {
  // Never the synchronous stop: the link must not wait for a file to close.
  instance.recording().terminate(channel);
}

std::uint32_t playing_channels(Instance& /*instance*/, int /*board*/) {
  return 0;
}

void record_start_watchdog(Instance& instance, int channel) {
  instance.recording().stream_watchdog(channel);
}

}  // namespace kelvane::tavolink
