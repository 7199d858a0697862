#pragma once

#include <cstdint>
#include <span>

namespace kelvane::tavolink {

class Instance;

// Where the box link hands over to the media side of the library (recording,
// playback, PC listening, web monitor). Each is called with a valid global
// channel index or board number: the caller checked it.

// Hands one voice record (160 A-law bytes) of a channel to its consumers.
void dispatch_voice(Instance& instance, int channel, std::span<const std::uint8_t> alaw);

// Asks a box that logged in again for the channel's voice stream when it is
// recorded, listened to on the PC or heard by a web-monitor client.
void resume_stream_if_wanted(Instance& instance, int channel);

// A mobile channel whose box went offline: its playback and its recording
// stop when active. Called without any lock of the link held.
void stop_channel_media(Instance& instance, int channel);

// The heartbeat's playback flags of a box: bit i set while channel i plays.
std::uint32_t playing_channels(Instance& instance, int board);

// The record-start watchdog of a channel, run by the board supervisor every
// 100 ms after the caller-ID completion.
void record_start_watchdog(Instance& instance, int channel);

}  // namespace kelvane::tavolink
