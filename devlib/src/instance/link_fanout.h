#pragma once

#include "link/link_consumer.h"

namespace kelvane::tavolink {

class PcMonitor;
class PlayEngine;
class RecordingEngine;
class SmsService;
class WebMonitor;

// Where the box link hands over to the media side of the library: voice goes
// to the recording, PC listening and the web monitor; play requests to
// playback; SMS and speech records and large data to the SMS service.
class LinkFanout final : public LinkConsumer {
 public:
  LinkFanout(RecordingEngine& recording, PlayEngine& play, PcMonitor& monitor, WebMonitor& webmon,
             SmsService& sms)
      : recording_(recording), play_(play), monitor_(monitor), webmon_(webmon), sms_(sms) {}

  void on_voice(int channel, std::span<const std::uint8_t> alaw) override;
  void on_play_request(int channel, std::int32_t requested, int buffer_size) override;
  bool on_service_record(int channel, const dev_record& record) override;
  void on_large_data(std::span<const std::uint8_t> datagram, int board) override;
  void resume_stream_if_wanted(int channel) override;
  void stop_channel_media(int channel) override;
  bool playing(int channel) const override;
  void record_start_watchdog(int channel) override;

 private:
  RecordingEngine& recording_;
  PlayEngine& play_;
  PcMonitor& monitor_;
  WebMonitor& webmon_;
  SmsService& sms_;
};

}  // namespace kelvane::tavolink
