/*
 * Runs the null, file and ALSA audio backends through their common interface. Most tests open a
 * stream from a backend, move a byte pattern or silence through it and compare the bytes, the
 * error code or the time taken. The file backend works in the fixture's temporary folder, where it
 * plays into out-N.raw and captures from in.raw. The ALSA tests need no hardware: one uses the
 * library's null device, another expects failure and is skipped where a sound card is present.
 */
#include "platform/audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <glob.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "temp_folder.h"

namespace kelvane::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// Since 31 is odd, the values repeat only after 256 bytes, so lost, doubled or shifted data shows
// up in a comparison. Seed 1 starts 1, 32, 63; another seed changes every byte.
std::vector<std::byte> AudioPattern(std::size_t size, unsigned seed = 1) {
  std::vector<std::byte> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::byte>((i * 31 + seed) & 0xff);
  return bytes;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::byte> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::byte> bytes(chars.size());
  std::transform(chars.begin(), chars.end(), bytes.begin(),
                 [](char c) { return static_cast<std::byte>(c); });
  return bytes;
}

// Rounds down to whole frames before turning them into bytes, so the result never ends inside a
// frame: 15 ms at 22050 Hz is 330 frames, not 330.75.
std::size_t bytes_for_ms(const AudioFormat& f, unsigned ms) {
  return f.sample_rate * ms / 1000 * f.bytes_per_frame();
}

// Gives each test its own temporary folder and makes file backends that work in its "audio"
// subfolder.
class AudioTest : public ::testing::Test {
 protected:
  std::unique_ptr<AudioBackend> file_backend() {
    return make_audio_backend("file:" + (dir_ / "audio").string());
  }

  // Must stay ahead of dir_, which is initialised from it.
  test_support::TempFolder folder_{"kelvane-audio"};
  fs::path dir_ = folder_.path();
};

TEST_F(AudioTest, FileOutputHoldsExactlyWhatWasPlayed) {
  const AudioFormat formats[] = {
      {8000, 1, 16}, {8000, 1, 8}, {22050, 2, 8}, {44100, 2, 16}, {48000, 1, 16}};
  auto backend = file_backend();
  ASSERT_TRUE(backend);
  // Seeds the pattern and also names the file: one backend serves all formats and numbers its
  // outputs in the order they are opened.
  unsigned n = 0;
  for (const auto& format : formats) {
    SCOPED_TRACE(format.sample_rate);
    const auto played = AudioPattern(bytes_for_ms(format, 60), n);
    std::unique_ptr<AudioOut> out;
    ASSERT_EQ(backend->open_out(format, &out), AudioError::kOk);
    // Three writes of whole frames, then the rest.
    const std::size_t chunk = bytes_for_ms(format, 15);
    std::span<const std::byte> rest(played);
    for (int i = 0; i < 3; ++i, rest = rest.subspan(chunk)) {
      ASSERT_EQ(out->write(rest.first(chunk)), AudioError::kOk);
    }
    ASSERT_EQ(out->write(rest), AudioError::kOk);
    ASSERT_EQ(out->drain(), AudioError::kOk);
    // Closes the stream before its file is read back.
    out.reset();
    EXPECT_EQ(read_file(dir_ / "audio" / ("out-" + std::to_string(n) + ".raw")), played);
    ++n;
  }
}

TEST_F(AudioTest, FileOutputsOpenAtOnceGetTheirOwnFiles) {
  auto backend = file_backend();
  const AudioFormat format;
  std::unique_ptr<AudioOut> first, second;
  ASSERT_EQ(backend->open_out(format, &first), AudioError::kOk);
  ASSERT_EQ(backend->open_out(format, &second), AudioError::kOk);
  ASSERT_EQ(first->write(AudioPattern(160, 1)), AudioError::kOk);
  ASSERT_EQ(second->write(AudioPattern(320, 2)), AudioError::kOk);
  // Both streams are still open and not drained, so written bytes must be in the file by the time
  // write() returns.
  EXPECT_EQ(read_file(dir_ / "audio" / "out-0.raw"), AudioPattern(160, 1));
  EXPECT_EQ(read_file(dir_ / "audio" / "out-1.raw"), AudioPattern(320, 2));
}

TEST_F(AudioTest, FileCaptureGivesInRawThenSilence) {
  for (const AudioFormat& format : {AudioFormat{8000, 1, 16}, AudioFormat{8000, 1, 8}}) {
    // 8-bit samples are unsigned with their midpoint at 0x80; 16-bit samples are signed and rest
    // at 0.
    const std::byte silence{format.bits_per_sample == 8 ? std::byte{0x80} : std::byte{0}};
    auto backend = file_backend();
    // The recording has to be in place before the input opens, so the test makes the folder
    // itself.
    fs::create_directories(dir_ / "audio");
    const auto recorded = AudioPattern(250, format.bits_per_sample);
    // The temporary stream is closed at the end of this statement, so the data is on file before
    // open_in(). The second round replaces the first one's recording.
    std::ofstream(dir_ / "audio" / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(recorded.data()),
               static_cast<std::streamsize>(recorded.size()));
    std::unique_ptr<AudioIn> in;
    ASSERT_EQ(backend->open_in(format, &in), AudioError::kOk);
    std::vector<std::byte> captured;
    std::vector<std::byte> buffer(100);
    // Five reads of 100 bytes against 250 recorded: the third one gets 50 recorded bytes and 50 of
    // silence, and the last two are silent throughout.
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(in->read(buffer), AudioError::kOk);
      captured.insert(captured.end(), buffer.begin(), buffer.end());
    }
    ASSERT_EQ(captured.size(), 500u);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), captured.begin()));
    EXPECT_TRUE(std::all_of(captured.begin() + 250, captured.end(),
                            [&](std::byte b) { return b == silence; }));
  }
}

TEST_F(AudioTest, CaptureAndPlaybackKeepRealTimePace) {
  const AudioFormat format;  // 8 kHz, 16 bits, mono: 16 bytes per ms
  auto backend = file_backend();
  std::unique_ptr<AudioIn> in;
  // The input's pace counts from its opening, so the time does too.
  const auto start = steady_clock::now();
  ASSERT_EQ(backend->open_in(format, &in), AudioError::kOk);
  std::vector<std::byte> buffer(bytes_for_ms(format, 20));
  // Ten reads of 20 ms must take at least 200 ms. Only a lower limit is checked, as a busy machine
  // may take longer.
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(in->read(buffer), AudioError::kOk);
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(200));
  // This test puts no in.raw in the folder, so the capture is silence from the start.
  EXPECT_TRUE(
      std::all_of(buffer.begin(), buffer.end(), [](std::byte b) { return b == std::byte{0}; }));

  std::unique_ptr<AudioOut> out;
  ASSERT_EQ(backend->open_out(format, &out), AudioError::kOk);
  const auto played_from = steady_clock::now();
  ASSERT_EQ(out->write(AudioPattern(bytes_for_ms(format, 250))), AudioError::kOk);
  // The limit covers write() and drain() together, so it does not matter which of them does the
  // waiting.
  ASSERT_EQ(out->drain(), AudioError::kOk);
  EXPECT_GE(steady_clock::now() - played_from, std::chrono::milliseconds(250));
}

// Blocks one thread in read() and one in write(), stops both streams from the main thread and
// expects kNotOpen from the blocked calls and from later ones.
TEST_F(AudioTest, StopReleasesBlockedCallsAndEndsTheStream) {
  const AudioFormat format;
  for (const char* spec : {"null", "file"}) {
    SCOPED_TRACE(spec);
    auto backend = std::string(spec) == "null" ? make_audio_backend("null") : file_backend();
    std::unique_ptr<AudioIn> in;
    std::unique_ptr<AudioOut> out;
    ASSERT_EQ(backend->open_in(format, &in), AudioError::kOk);
    ASSERT_EQ(backend->open_out(format, &out), AudioError::kOk);
    // Ten seconds each: they return early only when stopped.
    std::vector<std::byte> capture(bytes_for_ms(format, 10'000));
    const auto playback = AudioPattern(bytes_for_ms(format, 10'000));
    // Plain variables are enough here, as they are read only after the threads are joined.
    AudioError read_result = AudioError::kOk, write_result = AudioError::kOk;
    std::atomic<bool> reading{false};
    std::thread reader([&] {
      reading = true;
      read_result = in->read(capture);
    });
    std::thread writer([&] { write_result = out->write(playback); });
    // Bounds both waits below, so a backend that never starts fails the test instead of hanging
    // it.
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    // The flag is set just before read(), so stop() may arrive shortly before the call or during
    // it; the result must be the same.
    while (!reading && steady_clock::now() < deadline)
      std::this_thread::yield();
    // A growing file shows that write() is under way. The null backend leaves no such sign.
    if (std::string(spec) == "file") {
      // The sound is in the file before write() waits for it to play.
      const auto file = dir_ / "audio" / "out-0.raw";
      while (fs::file_size(file) == 0 && steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
    }
    // Both streams must be stopped before the joins, or the threads would sit out their ten
    // seconds.
    in->stop();
    out->stop();
    reader.join();
    writer.join();
    EXPECT_EQ(read_result, AudioError::kNotOpen);
    EXPECT_EQ(write_result, AudioError::kNotOpen);
    // Two bytes are one whole frame here, so the refusal comes from the stop and not from a
    // partial frame.
    EXPECT_EQ(in->read(std::span(capture).first(2)), AudioError::kNotOpen);
    EXPECT_EQ(out->write(std::span(playback).first(2)), AudioError::kNotOpen);
    EXPECT_EQ(out->drain(), AudioError::kNotOpen);
  }
}

TEST_F(AudioTest, NullBackendPlaysCapturesSilenceAndKeepsMixerState) {
  auto backend = make_audio_backend("null");
  ASSERT_TRUE(backend);
  const AudioFormat format{8000, 2, 8};
  std::unique_ptr<AudioOut> out;
  ASSERT_EQ(backend->open_out(format, &out), AudioError::kOk);
  EXPECT_EQ(out->write(AudioPattern(160)), AudioError::kOk);
  EXPECT_EQ(out->drain(), AudioError::kOk);
  std::unique_ptr<AudioIn> in;
  ASSERT_EQ(backend->open_in(format, &in), AudioError::kOk);
  // Filled with 1 beforehand, so the 0x80 found below must come from read().
  std::vector<std::byte> buffer(160, std::byte{1});
  ASSERT_EQ(in->read(buffer), AudioError::kOk);
  EXPECT_TRUE(
      std::all_of(buffer.begin(), buffer.end(), [](std::byte b) { return b == std::byte{0x80}; }));

  std::unique_ptr<Mixer> mixer;
  ASSERT_EQ(backend->open_mixer("Master", &mixer), AudioError::kOk);
  unsigned volume = 0;
  // Starts as the opposite of the expected value, so a call that leaves it untouched is noticed.
  bool muted = true;
  ASSERT_EQ(mixer->volume(&volume), AudioError::kOk);
  ASSERT_EQ(mixer->muted(&muted), AudioError::kOk);
  EXPECT_EQ(volume, 65535u);
  EXPECT_FALSE(muted);
  ASSERT_EQ(mixer->set_volume(1234), AudioError::kOk);
  ASSERT_EQ(mixer->set_muted(true), AudioError::kOk);
  // The state has to outlast the Mixer object, since the same backend hands out a new one next.
  mixer.reset();
  // Each use opens the mixer again: the state lives on.
  ASSERT_EQ(backend->open_mixer("Master", &mixer), AudioError::kOk);
  ASSERT_EQ(mixer->volume(&volume), AudioError::kOk);
  ASSERT_EQ(mixer->muted(&muted), AudioError::kOk);
  EXPECT_EQ(volume, 1234u);
  EXPECT_TRUE(muted);
  // Values above the top of the range are cut to 65535, not refused or wrapped.
  ASSERT_EQ(mixer->set_volume(70000), AudioError::kOk);
  ASSERT_EQ(mixer->volume(&volume), AudioError::kOk);
  EXPECT_EQ(volume, 65535u);
}

TEST_F(AudioTest, UnsupportedFormatsAndPartialFramesAreRefused) {
  // The rates lie one step outside 8000 and 48000, which other tests open successfully; the rest
  // have a wrong channel count or sample size.
  const AudioFormat bad[] = {{7999, 1, 16}, {48001, 1, 16}, {8000, 0, 16},
                             {8000, 3, 16}, {8000, 1, 12},  {8000, 1, 24}};
  // ALSA must answer kBadFormat even on a machine without a sound card, so the format has to be
  // checked before the device.
  for (const char* spec : {"null", "file", "alsa"}) {
    auto backend = std::string(spec) == "file" ? file_backend() : make_audio_backend(spec);
    for (const auto& format : bad) {
      std::unique_ptr<AudioOut> out;
      std::unique_ptr<AudioIn> in;
      EXPECT_EQ(backend->open_out(format, &out), AudioError::kBadFormat) << spec;
      EXPECT_EQ(backend->open_in(format, &in), AudioError::kBadFormat) << spec;
    }
  }
  auto backend = file_backend();
  std::unique_ptr<AudioOut> out;
  std::unique_ptr<AudioIn> in;
  ASSERT_EQ(backend->open_out(AudioFormat{8000, 2, 16}, &out), AudioError::kOk);
  ASSERT_EQ(backend->open_in(AudioFormat{8000, 2, 16}, &in), AudioError::kOk);
  // A frame of two 16-bit channels is 4 bytes, so 6 bytes are one and a half frames.
  std::vector<std::byte> buffer(6);
  EXPECT_EQ(out->write(buffer), AudioError::kBadFormat);
  EXPECT_EQ(in->read(buffer), AudioError::kBadFormat);
  // The refused write must leave nothing behind, not even its one complete frame.
  EXPECT_TRUE(read_file(dir_ / "audio" / "out-0.raw").empty());
}

TEST_F(AudioTest, BackendIsChosenByName) {
  // What follows the first colon is the device or folder, further colons included; "alsa" with
  // nothing after it means the default device.
  const std::pair<const char*, const char*> names[] = {
      {"null", "null"},
      {"alsa", "alsa:default"},
      {"alsa:", "alsa:default"},
      {"alsa:hw:1,0", "alsa:hw:1,0"},
      {"file:/tmp/x", "file:/tmp/x"},
  };
  for (auto [spec, name] : names) {
    auto backend = make_audio_backend(spec);
    ASSERT_TRUE(backend) << spec;
    EXPECT_EQ(backend->name(), name);
  }
  // Names must match exactly, in case and in length, and "file:" needs a path.
  for (const char* spec : {"", "file:", "oss", "Null", "nullx"}) {
    EXPECT_EQ(make_audio_backend(spec), nullptr) << spec;
  }

  const char* old = std::getenv("KELVANE_AUDIO");
  // Copied, because changing the variable may invalidate the pointer from getenv. Later, old is
  // only compared with null.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("KELVANE_AUDIO", "null", 1);
  EXPECT_EQ(default_audio_backend()->name(), "null");
  ::unsetenv("KELVANE_AUDIO");
  EXPECT_EQ(default_audio_backend()->name(), "alsa:default");
  // If the variable was not set at first, the removal above has already restored that state.
  if (old != nullptr) ::setenv("KELVANE_AUDIO", saved.c_str(), 1);
}

bool machine_has_sound_card() {
  // Zeroed, so that globfree has a valid structure to work on whatever glob returns.
  glob_t found{};
  const bool any = ::glob("/dev/snd/pcmC*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  ::globfree(&found);
  return any;
}

TEST_F(AudioTest, AlsaWithoutSoundCardFailsAtOnce) {
  if (machine_has_sound_card()) GTEST_SKIP() << "this machine has a sound card";
  auto backend = make_audio_backend("alsa");
  const auto start = steady_clock::now();
  std::unique_ptr<AudioOut> out;
  std::unique_ptr<AudioIn> in;
  std::unique_ptr<Mixer> mixer;
  EXPECT_EQ(backend->open_out(AudioFormat{}, &out), AudioError::kNoDevice);
  EXPECT_EQ(backend->open_in(AudioFormat{}, &in), AudioError::kNoDevice);
  EXPECT_EQ(backend->open_mixer("Master", &mixer), AudioError::kNoDevice);
  // A failed open must leave the caller's pointers empty.
  EXPECT_FALSE(out || in || mixer);
  // One generous limit for all three calls: a missing device has to be reported, not waited for.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(AudioTest, AlsaStreamsWorkOnTheNullDevice) {
  // alsa-lib's own "null" device needs no card: it exercises the ALSA path.
  auto backend = make_audio_backend("alsa:null");
  const AudioFormat format{16000, 2, 16};
  std::unique_ptr<AudioOut> out;
  ASSERT_EQ(backend->open_out(format, &out), AudioError::kOk);
  EXPECT_EQ(out->write(AudioPattern(bytes_for_ms(format, 100))), AudioError::kOk);
  EXPECT_EQ(out->drain(), AudioError::kOk);
  // Draining does not end the stream; writing must still work until stop().
  EXPECT_EQ(out->write(AudioPattern(bytes_for_ms(format, 10))), AudioError::kOk);
  out->stop();
  // Four bytes are one whole frame of this format, so only the stop explains the error.
  EXPECT_EQ(out->write(AudioPattern(4)), AudioError::kNotOpen);

  std::unique_ptr<AudioIn> in;
  ASSERT_EQ(backend->open_in(format, &in), AudioError::kOk);
  std::vector<std::byte> buffer(bytes_for_ms(format, 20));
  EXPECT_EQ(in->read(buffer), AudioError::kOk);
  in->stop();
  EXPECT_EQ(in->read(buffer), AudioError::kNotOpen);
}

TEST(AudioErrorTest, EveryCodeHasAMessage) {
  // Relies on the codes running without gaps from 0 to kNotOpen. A code added after it would
  // escape this loop until the bound is moved.
  for (int e = 0; e <= static_cast<int>(AudioError::kNotOpen); ++e) {
    std::error_code ec = static_cast<AudioError>(e);
    EXPECT_EQ(ec.category().name(), std::string("kelvane.audio"));
    EXPECT_FALSE(ec.message().empty());
    // This is the fallback text, so a code without a message of its own is caught here.
    EXPECT_NE(ec.message(), "unknown audio error");
    EXPECT_EQ(static_cast<bool>(ec), e != 0);
  }
}

}  // namespace
}  // namespace kelvane::platform
