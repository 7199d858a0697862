/*
 * Passes what the box link receives straight on to the media parts, in the caller's thread and
 * with nothing stored here. Voice fans out to three listeners, while play requests, service
 * records and large data each have one taker. The link also asks back through it whether a channel
 * plays, and has it resume, watch or stop a channel's media.
 */
#include "instance/link_fanout.h"

#include "link/dev_record.h"
#include "listen/pc_monitor.h"
#include "playback/play_engine.h"
#include "recording/recording_engine.h"
#include "sms/sms_service.h"
#include "webmon/webmon_service.h"

namespace kelvane::tavolink {

void LinkFanout::on_voice(int channel, std::span<const std::uint8_t> alaw) {
  recording_.push_voice(channel, alaw);
  monitor_.push_voice(channel, alaw);
  webmon_.relay_voice(channel, alaw);
}

void LinkFanout::on_play_request(int channel, std::int32_t requested, int buffer_size) {
  play_.on_play_request(channel, requested, buffer_size);
}

// False tells the caller that the SMS service does not handle this command, so the record is still
// unclaimed.
bool LinkFanout::on_service_record(int channel, const dev_record& record) {
  if (!SmsService::handles(record.command())) return false;
  sms_.on_record(channel, record);
  return true;
}

void LinkFanout::on_large_data(std::span<const std::uint8_t> datagram, int board) {
  sms_.on_datagram(datagram, board);
}

void LinkFanout::resume_stream_if_wanted(int channel) {
  recording_.stream_on_if_wanted(channel);
}

void LinkFanout::stop_channel_media(int channel) {
  // Never the synchronous stop: the link must not wait for a file to close.
  recording_.terminate(channel);
  if (play_.playing(channel)) play_.stop_channel(channel);
}

bool LinkFanout::playing(int channel) const {
  return play_.playing(channel);
}

void LinkFanout::record_start_watchdog(int channel) {
  recording_.stream_watchdog(channel);
}

}  // namespace kelvane::tavolink
