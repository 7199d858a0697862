// Listening and talking with the file audio backend: what is played lands
// in DIR/out-N.raw, what is captured comes from DIR/in.raw.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "box_fixture.h"
#include "boxsim/voice_source.h"
#include "codec/g711.h"
#include "listen/mic_talk.h"
#include "listen/pc_monitor.h"
#include "platform/audio.h"

namespace kelvane::tavolink {
namespace {

using boxsim::wire::pc::kStreamOff;
using boxsim::wire::pc::kStreamOn;
using testing_support::BoxFixture;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The box tests compare these with the command number of what box 1 received, so they must stay
// equal to the numbers MicTalk sends for start and stop.
constexpr std::uint8_t kMicOn = 23;
constexpr std::uint8_t kMicOff = 24;

// One directory serves both directions of the file backend: a test puts in.raw there for the
// microphone and looks for out-0.raw there after playback.
class TavoAudioTest : public BoxFixture {
 protected:
  // The lambda holds the fixture's this pointer and builds the path only when it is called, so the
  // factory must not outlive the test.
  PcMonitor::BackendFactory file_backend() {
    return [this] { return platform::make_audio_backend("file:" + audio.path().string()); };
  }
  // Waits until `file` holds `bytes` somewhere.
  bool wait_for_bytes(const std::filesystem::path& file, const std::string& bytes) {
    // The whole file is read again on each pass and the bytes may sit at any offset, because
    // silence can be written before the voice. A half-written buffer simply does not match yet and
    // is tried again 20 ms later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_file(file).find(bytes) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Everything queued for a box before this has reached it once this returns.
  void flush_commands(int b) {
    // The count is taken before the notify, so an older command 18 cannot satisfy the wait.
    // Channel 4 * b is the first channel of box b, four to a box. The marker proves something only
    // because commands reach a box in the order they were queued. A failed ASSERT leaves this
    // helper, not the calling test.
    const std::size_t from = box(b).received_count();
    ASSERT_EQ(instance->box_commands().channel_notify(4 * b), 0);
    ASSERT_TRUE(next(b, 18, from));
  }

  TempDir audio;
};

TEST_F(TavoAudioTest, PlaysTheListenedChannelAsOurDecodingOfItsVoice) {
  PcMonitor monitor(instance->box_commands(), instance->logger(), file_backend());
  monitor.prepare();
  const std::size_t from = box(0).received_count();
  ASSERT_EQ(monitor.start(1), 0);
  ASSERT_TRUE(next(0, kStreamOn, from, 1));
  ASSERT_TRUE(monitor.player_running());

  // 26 records: one 4096-byte buffer and a little more. Another channel's
  // voice is not taken.
  std::vector<std::uint8_t> alaw(26 * 160);
  // The record number is added so that each record starts with its own value: record 1 begins with
  // 160 * 7 + 1 = 1121, stored as 97. A lost or swapped record therefore breaks the match.
  for (std::size_t i = 0; i < alaw.size(); ++i)
    alaw[i] = static_cast<std::uint8_t>(i * 7 + i / 160);
  const std::vector<std::uint8_t> other(160, 0xd5);
  // The foreign record goes in ahead of each record of channel 1, so taking even one of them would
  // put 160 wrong samples inside the expected run.
  for (std::size_t r = 0; r < 26; ++r) {
    monitor.push_voice(0, other);
    monitor.push_voice(1, std::span(alaw).subspan(r * 160, 160));
  }
  // One A-law byte becomes one 16-bit sample, so 4096 bytes of voice are expected as 8192 bytes in
  // the file. The 64 bytes left over from 4160 do not fill a second buffer and are not looked for.
  std::string expected;
  for (std::size_t i = 0; i < PcMonitor::kBufferBytes; ++i) {
    const std::int16_t s = codec::alaw_decode(alaw[i]);
    expected.append(reinterpret_cast<const char*>(&s), 2);
  }
  EXPECT_TRUE(wait_for_bytes(audio / "out-0.raw", expected));

  EXPECT_EQ(monitor.stop(), 0);
  EXPECT_FALSE(monitor.listening());
  EXPECT_FALSE(monitor.player_running());
  ASSERT_TRUE(next(0, kStreamOff, from, 1));
}

TEST_F(TavoAudioTest, SwitchingKeepsTheStreamOfARecordingChannel) {
  PcMonitor monitor(instance->box_commands(), instance->logger(), file_backend());
  int recording = 0;
  // The check captures the variable by reference and reads it at each call, so assigning 5 further
  // down changes the answer without registering a new check.
  monitor.set_other_stream_users([&](int channel) { return channel == recording; });
  monitor.prepare();
  const std::size_t from = box(0).received_count();

  // Channel 0 counts as recording here, so moving from it to channel 1 must leave its stream
  // alone.
  ASSERT_EQ(monitor.start(0), 0);
  ASSERT_EQ(monitor.start(1), 0);
  ASSERT_TRUE(next(0, kStreamOn, from, 1));
  EXPECT_TRUE(monitor.listening_to(1));
  EXPECT_FALSE(monitor.listening_to(0));
  // The channel already listened to: nothing is sent (counted below).
  ASSERT_EQ(monitor.start(1), 0);
  // A channel nobody else needs is stopped when listening moves on.
  ASSERT_EQ(monitor.start(5), 0);
  ASSERT_TRUE(next(1, kStreamOn, 0, 1));
  // A count of commands is final only after the flush; without it a surplus stream-off could still
  // be on its way.
  flush_commands(0);
  const auto offs = commands(0, kStreamOff, from, 1);
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(offs[0].channel, 1);
  // The two are channels 0 and 1; a third would come from the repeated start(1). Channel 5 does
  // not count here, since 5 / 4 puts it on box 1, as channel 5 % 4 = 1.
  EXPECT_EQ(box(0).count_commands(kStreamOn), 2u);

  // Stopping while the channel records sends nothing; stopping twice neither.
  recording = 5;
  EXPECT_EQ(monitor.stop(), 0);
  EXPECT_EQ(monitor.stop(), 0);
  flush_commands(1);
  EXPECT_EQ(box(1).count_commands(kStreamOff), 0u);
  EXPECT_FALSE(monitor.listening());
}

// The monitor keeps the listened channel apart from its player, so a missing backend still gives 0
// here. MicTalk::start() answers the same situation with -11.
TEST_F(TavoAudioTest, ListeningStaysOnWithoutASoundDevice) {
  PcMonitor monitor(instance->box_commands(), instance->logger(), [] { return nullptr; });
  monitor.prepare();
  ASSERT_EQ(monitor.start(2), 0);
  EXPECT_TRUE(monitor.listening_to(2));
  EXPECT_FALSE(monitor.player_running());
  EXPECT_EQ(monitor.stop(), 0);
}

TEST(TavoPcMonitorFill, ABufferTakesVoiceOnlyWhenAWholeOneIsHeld) {
  auto fifo = word_fifo::create(PcMonitor::kFifoUnits);
  std::array<std::uint8_t, PcMonitor::kBufferBytes> out{};
  // A buffer of 4096 bytes needs 2048 units of two bytes, so 2047 is one short. The fill then
  // returns false, writes the A-law silence byte 0x55 throughout and leaves the units in the fifo
  // for a later call.
  std::vector<std::uint16_t> units(2047, 0x1234);
  ASSERT_EQ(fifo->write(units), 0);
  EXPECT_FALSE(PcMonitor::fill_buffer(*fifo, out));
  EXPECT_EQ(out[0], 0x55);
  EXPECT_EQ(out[4095], 0x55);
  EXPECT_EQ(fifo->count(), 2047u);
  const std::uint16_t one = 0x1234;
  ASSERT_EQ(fifo->write(std::span(&one, 1)), 0);
  EXPECT_TRUE(PcMonitor::fill_buffer(*fifo, out));
  // The low byte of a unit comes first: 0x1234 is played as 0x34, then 0x12.
  EXPECT_EQ(out[0], 0x34);
  EXPECT_EQ(fifo->count(), 0u);
}

TEST_F(TavoAudioTest, MicrophoneDatagramsCarryTheCapturedAudio) {
  // Two datagrams' worth of captured samples, then the backend's silence.
  std::vector<std::int16_t> pcm(2 * MicTalk::kBufferSamples);
  // A ramp in steps of 131 that stays within -10000..9999: sample 0 is -10000, and sample 153
  // wraps to 20043 % 20000 - 10000 = -9957.
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>((static_cast<int>(i) * 131) % 20000 - 10000);
  std::filesystem::create_directories(audio.path());
  write_file(audio / "in.raw", std::string(reinterpret_cast<const char*>(pcm.data()),
                                           pcm.size() * sizeof(std::int16_t)));

  MicTalk mic(instance->tables(), instance->box_commands(), instance->command_sender(),
              instance->logger(), file_backend());
  // Three boxes of four channels give 0 to 11, so -1 and 12 are the nearest numbers outside.
  EXPECT_EQ(mic.start(-1), -2);
  EXPECT_EQ(mic.start(12), -2);
  const std::size_t from = box(1).received_count();
  ASSERT_EQ(mic.start(5), 0);
  const auto on = next(1, kMicOn, from);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->channel, 1);
  EXPECT_EQ(on->param1, 0);

  std::vector<boxsim::Received> packets;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // received() gives the whole log each time, so the list is rebuilt on every pass; otherwise the
  // same datagram would be counted twice. The size 528 is a 16-byte header and 512 bytes of audio.
  while (packets.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    packets.clear();
    for (const auto& r : box(1).received()) {
      if (r.large_data_port && r.bytes.size() == 528) packets.push_back(r);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(packets.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    const std::vector<std::uint8_t>& bytes = packets[p].bytes;
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[3], 0x34);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5], 2);  // channel 1 of the box, counted from 1
    // Datagram p must continue where the one before it ended, so this also catches samples dropped
    // or repeated between the two.
    for (std::size_t i = 0; i < MicTalk::kBufferSamples; ++i) {
      ASSERT_EQ(bytes[16 + i], codec::alaw_encode(pcm[p * MicTalk::kBufferSamples + i]))
          << p << " " << i;
    }
  }

  // Moving the talk sends the new channel's start and no stop for the old.
  ASSERT_EQ(mic.start(6), 0);
  ASSERT_TRUE(next(1, kMicOn, from, 2));
  ASSERT_EQ(mic.stop(), 0);
  // Two channels were talked to but only one stop is sent, and it names the last one: channel 6 is
  // channel 2 of box 1.
  const auto off = commands(1, kMicOff, from, 1);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].channel, 2);
  EXPECT_FALSE(mic.capturing());
  EXPECT_EQ(mic.talking_channel(), -1);
  // Without a talk, stopping sends nothing.
  ASSERT_EQ(mic.stop(), 0);
  flush_commands(1);
  EXPECT_EQ(box(1).count_commands(kMicOff), 1u);
}

TEST_F(TavoAudioTest, MicrophoneErrorsFromTheAudioLayer) {
  MicTalk mic(instance->tables(), instance->box_commands(), instance->command_sender(),
              instance->logger(), [] { return nullptr; });
  // The audio failure has to come before the box is told anything, which the count of mic-on
  // commands after the flush confirms.
  EXPECT_EQ(mic.start(0), -11);
  EXPECT_FALSE(mic.capturing());
  flush_commands(0);
  EXPECT_EQ(box(0).count_commands(kMicOn), 0u);
}

TEST_F(TavoAudioTest, ListeningOverTheLinkPlaysTheBoxsVoice) {
  ASSERT_TRUE(box(0).wait_logged_in(true, kWait));
  std::vector<std::uint8_t> loop(8000);
  // The second term makes blocks of 256 bytes differ, since i * 37 alone repeats after 256: byte 0
  // is 0 and byte 256 is 0 ^ 1 = 1. A match can therefore only be the start of the loop.
  for (std::size_t i = 0; i < loop.size(); ++i)
    loop[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 8));
  box(0).set_voice(1, boxsim::VoiceSource::alaw(loop));
  // The library's own monitor is used here, so the backend is chosen through the environment, and
  // that has to be set before start().
  ASSERT_EQ(setenv("KELVANE_AUDIO", ("file:" + audio.path().string()).c_str(), 1), 0);

  ASSERT_EQ(instance->pc_monitor().start(1), 0);
  ASSERT_TRUE(box(0).wait_streaming(1, true, kWait));
  // The first buffer of voice is the first 512 ms the box streamed.
  std::string expected;
  for (std::size_t i = 0; i < PcMonitor::kBufferBytes; ++i) {
    const std::int16_t s = codec::alaw_decode(loop[i]);
    expected.append(reinterpret_cast<const char*>(&s), 2);
  }
  EXPECT_TRUE(wait_for_bytes(audio / "out-0.raw", expected));

  ASSERT_EQ(instance->pc_monitor().stop(), 0);
  EXPECT_TRUE(box(0).wait_streaming(1, false, kWait));
  unsetenv("KELVANE_AUDIO");
}

// Recording and listening share a channel's stream: neither stops it while
// the other still takes the voice.
TEST_F(TavoAudioTest, RecordingAndListeningShareTheStream) {
  ASSERT_TRUE(box(0).wait_logged_in(true, kWait));
  ASSERT_EQ(setenv("KELVANE_AUDIO", ("file:" + audio.path().string()).c_str(), 1), 0);
  const std::string file = (dir / "rec.wav").string();
  ASSERT_EQ(instance->recording().record_file(0, file.c_str(), TQ_RECFMT_ALAW, true, true), 0);
  ASSERT_TRUE(box(0).wait_streaming(0, true, kWait));

  // From the recording channel to another: no stream-off for the recorded one.
  PcMonitor& monitor = instance->pc_monitor();
  ASSERT_EQ(monitor.start(0), 0);
  ASSERT_EQ(monitor.start(1), 0);
  ASSERT_TRUE(box(0).wait_streaming(1, true, kWait));
  flush_commands(0);
  EXPECT_EQ(box(0).count_commands(kStreamOff), 0u);
  EXPECT_TRUE(box(0).streaming(0));
  // Nobody else takes channel 1, so its stream ends with the listening, unlike that of channel 0.
  ASSERT_EQ(monitor.stop(), 0);
  EXPECT_TRUE(box(0).wait_streaming(1, false, kWait));

  // A recording that ends on the listened channel leaves its stream on.
  ASSERT_EQ(monitor.start(0), 0);
  ASSERT_EQ(instance->recording().terminate_sync(0), 0);
  flush_commands(0);
  EXPECT_TRUE(box(0).streaming(0));
  // With the recording already over, listening was the last user of channel 0, and leaving it now
  // does send the stream-off.
  ASSERT_EQ(monitor.stop(), 0);
  EXPECT_TRUE(box(0).wait_streaming(0, false, kWait));
  unsetenv("KELVANE_AUDIO");
}

TEST_F(TavoAudioTest, ReleaseEndsListeningAndTalk) {
  // The library's own objects take the backend that KELVANE_AUDIO names.
  ASSERT_EQ(setenv("KELVANE_AUDIO", ("file:" + audio.path().string()).c_str(), 1), 0);
  ASSERT_EQ(instance->pc_monitor().start(0), 0);
  ASSERT_EQ(instance->mic_talk().start(1), 0);
  EXPECT_TRUE(instance->pc_monitor().player_running());
  EXPECT_TRUE(instance->mic_talk().capturing());
  // Nothing was fed: the player plays A-law silence.
  const std::int16_t silence = codec::alaw_decode(0x55);
  EXPECT_TRUE(
      wait_for_bytes(audio / "out-0.raw", std::string(reinterpret_cast<const char*>(&silence), 2)));

  // One release() must end both activities. The monitor and talk objects remain there to be asked
  // about their state afterwards.
  ASSERT_EQ(instance->release(), 0);
  EXPECT_FALSE(instance->pc_monitor().listening());
  EXPECT_FALSE(instance->pc_monitor().player_running());
  EXPECT_FALSE(instance->mic_talk().capturing());
  EXPECT_EQ(instance->mic_talk().talking_channel(), -1);
  unsetenv("KELVANE_AUDIO");
}

}  // namespace
}  // namespace kelvane::tavolink
