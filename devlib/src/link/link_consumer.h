#pragma once

#include <cstdint>
#include <span>

namespace kelvane::tavolink {

class dev_record;

// What the box link hands to the rest of the library (recording, playback,
// PC listening, the web monitor, SMS and speech), and what it asks of it.
// Each is called with a valid global channel index or board number: the
// link checked it.
class LinkConsumer {
 public:
  virtual ~LinkConsumer() = default;

  // One voice record (160 A-law bytes) of a channel.
  virtual void on_voice(int channel, std::span<const std::uint8_t> alaw) = 0;
  // Box message 24 for a channel: the packets the box can take now and its
  // play buffer's size.
  virtual void on_play_request(int channel, std::int32_t requested, int buffer_size) = 0;
  // A control record that is no link command: true when SMS or speech took
  // it; the line state takes the rest.
  virtual bool on_service_record(int channel, const dev_record& record) = 0;
  // A datagram on the large-data socket from a known box.
  virtual void on_large_data(std::span<const std::uint8_t> datagram, int board) = 0;

  // Asks a box that logged in again for the channel's voice stream when it is
  // recorded, listened to on the PC or heard by a web-monitor client.
  virtual void resume_stream_if_wanted(int channel) = 0;
  // A mobile channel whose box went offline: its playback and its recording
  // stop when active. Called without any lock of the link held.
  virtual void stop_channel_media(int channel) = 0;
  // True while a file or list plays on the channel (the heartbeat's flags).
  virtual bool playing(int channel) const = 0;
  // The record-start watchdog of a channel, run by the board supervisor every
  // 100 ms after the caller-ID completion.
  virtual void record_start_watchdog(int channel) = 0;
};

}  // namespace kelvane::tavolink
