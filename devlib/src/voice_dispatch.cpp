/*
 * Passes voice and channel events from the box link to the media services, which are reached
 * through the instance. A voice record goes in turn to the link's counter, the recording, the PC
 * monitor and the web monitor, on the caller's thread. The functions keep no state of their own.
 */
#include "voice_dispatch.h"

#include <algorithm>

#include "box_link.h"
#include "instance.h"

namespace kelvane::tavolink {

void dispatch_voice(Instance& instance, int channel, std::span<const std::uint8_t> alaw) {
  instance.link().count_voice_record(channel);
  instance.recording().push_voice(channel, alaw);
  instance.pc_monitor().push_voice(channel, alaw);
  instance.webmon().relay_voice(channel, alaw);
}

void resume_stream_if_wanted(Instance& instance, int channel) {
  instance.recording().stream_on_if_wanted(channel);
}

void stop_channel_media(Instance& instance, int channel) {
  // Never the synchronous stop: the link must not wait for a file to close.
  instance.recording().terminate(channel);
  if (instance.play().playing(channel)) instance.play().stop_channel(channel);
}

std::uint32_t playing_channels(Instance& instance, int board) {
  const Tables& t = instance.tables();
  std::uint32_t playing = 0;
  const int first = t.boards[board].first_channel;
  const int count = std::min(t.boards[board].channel_count.load(), kMaxBoardChannels);
  // The second bound stops at the end of the channel table. Bits count from the board's first
  // channel: with first_channel 8, channel 10 sets bit 2, value 4.
  for (int i = 0; i < count && first + i < t.channel_count; ++i) {
    // A speech channel that speaks counts as playing.
    if (instance.play().playing(first + i) || t.channels[first + i].tts_state == 2) {
      playing |= 1u << i;
    }
  }
  return playing;
}

void record_start_watchdog(Instance& instance, int channel) {
  instance.recording().stream_watchdog(channel);
}

}  // namespace kelvane::tavolink
