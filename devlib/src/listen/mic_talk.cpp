/*
 * Captures the microphone on its own thread and sends each encoded buffer to the box of whichever
 * channel talking_ holds at that moment. The host's calls steer the thread through two atomics, so
 * moving the talk to another channel is one store and leaves the input open. A read error ends the
 * thread and clears capturing_, after which the next start opens a new input.
 */
#include "listen/mic_talk.h"

#include <array>
#include <cstring>

#include "base/lib_logger.h"
#include "base/tables.h"
#include "codec/g711.h"
#include "commands/box_commands.h"
#include "commands/command_sender.h"
#include "commands/play_packet.h"
#include "platform/audio.h"

namespace kelvane::tavolink {
namespace {

constexpr platform::AudioFormat kPcmFormat{8000, 1, 16};

int input_error_code(platform::AudioError error) {
  switch (error) {
    case platform::AudioError::kBusy:
      return -10;
    case platform::AudioError::kNoDevice:
      return -11;
    case platform::AudioError::kBadFormat:
      return -14;
    default:
      return -15;
  }
}

}  // namespace

MicTalk::MicTalk(const Tables& tables, BoxCommands& commands, CommandSender& sender,
                 lib_logger& logger, BackendFactory backends)
    : tables_(tables),
      commands_(commands),
      sender_(sender),
      logger_(logger),
      backends_(std::move(backends)) {}

MicTalk::~MicTalk() {
  close_input();
}

int MicTalk::start(int channel) {
  if (channel < 0 || channel >= tables_.channel_count) return -2;
  const bool starts_capture = !capturing_;
  if (starts_capture) {
    // A thread that ended by itself on a read error is still joinable, and assigning a new thread
    // over it would terminate the process, so it is joined first.
    close_input();
    backend_ = backends_ ? backends_() : nullptr;
    const platform::AudioError error =
        backend_ ? backend_->open_in(kPcmFormat, &in_) : platform::AudioError::kNoDevice;
    if (error != platform::AudioError::kOk) {
      close_input();
      return input_error_code(error);
    }
  }
  // The previous channel, if any, gets no microphone-off: the box ends it
  // when the play datagrams stop. Set before a capture starts, so that its
  // first buffer goes to this channel.
  talking_ = channel;
  if (starts_capture) {
    // Raised before the thread exists, because the capture loop tests it first and would otherwise
    // end at once.
    capturing_ = true;
    thread_ = std::thread([this, in = in_.get()] { capture(*in); });
  }
  commands_.mic_talk_start(channel, 0);
  return 0;
}

int MicTalk::stop() {
  capturing_ = false;
  close_input();
  // The exchange clears the channel and yields the one to switch off, so a repeated stop sends no
  // second command.
  const int channel = talking_.exchange(-1);
  if (channel >= 0) commands_.mic_talk_stop(channel, 0);
  return 0;
}

void MicTalk::shutdown() {
  stop();
}

void MicTalk::close_input() {
  if (in_) in_->stop();
  // The thread uses the input by reference, so the input is destroyed only after the join, and the
  // backend that opened it last.
  if (thread_.joinable()) thread_.join();
  in_.reset();
  backend_.reset();
}

void MicTalk::capture(platform::AudioIn& in) {
  std::array<std::byte, kBufferSamples * 2> pcm{};
  std::array<std::uint8_t, kBufferSamples> alaw{};
  while (capturing_) {
    const platform::AudioError error = in.read(pcm);
    if (error != platform::AudioError::kOk) {
      if (error != platform::AudioError::kNotOpen) {
        logger_.log(kLogError, "microphone capture stopped (%d)", static_cast<int>(error));
      }
      break;
    }
    for (std::size_t i = 0; i < kBufferSamples; ++i) {
      std::int16_t s = 0;
      std::memcpy(&s, &pcm[2 * i], 2);
      alaw[i] = codec::alaw_encode(s);
    }
    const int channel = talking_.load();
    if (channel < 0 || channel >= tables_.channel_count) continue;
    const channel_entry& ch = tables_.channels[channel];
    const auto packet = build_play_packet(ch.index_in_board, alaw);
    sender_.send_largedata(ch.board, packet.data(), packet.size());
  }
  capturing_ = false;
}

}  // namespace kelvane::tavolink
