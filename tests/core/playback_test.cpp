/*
 * Plays short generated recordings through RecordingPlayer into a sound backend that writes files,
 * then compares what came out, sample by sample, with what the codec library decodes from the same
 * recording. WriteRecording makes the input from the fixed signal of Voice, Decoded gives the
 * expected samples and Played reads an output back. PlayerRig ties a player to its output folder
 * and collects the states it reports. Playback goes on while the test code runs, so the tests wait
 * for reported states, a position or a size of output before they check results.
 */
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/oki_adpcm.h"
#include "codec/sound_reader.h"
#include "codec/sound_writer.h"
#include "core/playback/recording_player.h"
#include "platform/audio.h"
#include "temp_folder.h"

namespace kelvane::core::playback {
namespace {

using namespace std::chrono_literals;

// A speech-like test signal: two tones and a little noise.
std::vector<std::int16_t> Voice(std::size_t n) {
  std::vector<std::int16_t> out(n);
  // The fixed seed makes the noise, and so the whole recording, the same on every run.
  std::uint32_t x = 7;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // The top byte of x gives noise from 0 to 1020, so the sum stays within about 10020 either way
    // and fits 16 bits without clipping.
    const double v = 6000 * std::sin(2 * M_PI * 310 * i / 8000.0) +
                     3000 * std::sin(2 * M_PI * 1270 * i / 8000.0) + int(x >> 24) * 4;
    out[i] = static_cast<std::int16_t>(std::lround(v));
  }
  return out;
}

// Writes `seconds` of the voice at 8000 Hz in the codec of `code`; a raw
// (headerless) file for OKI ADPCM.
void WriteRecording(const std::filesystem::path& path, int code, double seconds) {
  codec::Format format{};
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
  // on.
  ASSERT_TRUE(codec::format_from_code(code, &format));
  const codec::BlockSize block = codec::block_size(format);
  // Only whole blocks are written, so the file can be a little shorter than asked. 0.3 s asks for
  // 2400 samples; with blocks of 1000 samples that would give 2 blocks, or 2000 samples.
  const std::size_t blocks = static_cast<std::size_t>(seconds * 8000) / block.samples;
  const std::vector<std::int16_t> samples = Voice(blocks * block.samples);
  std::vector<std::uint8_t> coded(blocks * block.bytes);
  codec::make_encoder(format)->encode(samples, coded);
  std::unique_ptr<codec::SoundWriter> writer;
  const auto container =
      format == codec::Format::kOkiAdpcm ? codec::Container::kRaw : codec::Container::kWave;
  ASSERT_EQ(codec::SoundWriter::create(path.string(), code, container, codec::Existing::kReplace,
                                       &writer),
            codec::WaveError::kOk);
  ASSERT_EQ(writer->append(coded), codec::WaveError::kOk);
  ASSERT_EQ(writer->close(), codec::WaveError::kOk);
}

// A file that is not there yet reads as empty, which lets the tests poll an output before the
// backend has created it.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a decoder makes of the file from `from` on: the codec's reader for a
// wave file; for OKI, a fresh decoder from the byte that holds the sample.
std::vector<std::int16_t> Decoded(const std::filesystem::path& path, std::uint64_t from = 0) {
  std::vector<std::int16_t> out;
  if (path.extension() == ".vox" || path.extension() == ".VOX") {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    codec::OkiDecoder decoder;
    out.resize(bytes.size() * 2);
    decoder.decode(bytes, out);
    // ADPCM carries its state from sample to sample, so a decoder that starts in the middle gives
    // other values than one that ran from the beginning. The expected samples after a seek must
    // therefore come from a decoder in its initial state.
    codec::OkiDecoder fresh;
    // Each byte holds two samples, so decoding starts at an even sample and an odd `from` drops
    // one afterwards: 4401 starts at byte 2200, which is sample 4400, and erases the first. `from`
    // must not lie past the end, or the unsigned size wraps round.
    std::vector<std::int16_t> tail(out.size() - from / 2 * 2);
    fresh.decode(std::span(bytes).subspan(from / 2), tail);
    tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(from % 2));
    return tail;
  }
  std::unique_ptr<codec::SoundReader> reader;
  EXPECT_EQ(codec::SoundReader::open_file(path.string(), &reader), codec::WaveError::kOk);
  // The EXPECT above does not leave the function, so a reader that failed to open has to be caught
  // here before it is used.
  if (!reader) return out;
  out.resize(reader->sample_count() - from);
  reader->seek_sample(from);
  std::size_t got = 0;
  reader->read_samples(out, &got);
  out.resize(got);
  return out;
}

// The samples that the file backend's output number `n` received.
std::vector<std::int16_t> Played(const std::filesystem::path& dir, int n) {
  const std::vector<std::uint8_t> bytes = ReadBytes(dir / ("out-" + std::to_string(n) + ".raw"));
  std::vector<std::int16_t> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The output holds 16-bit samples with the low byte first: the bytes 0x18 0xFC make 0xFC18,
    // which is -1000.
    out[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return out;
}

// The condition is tested before the deadline, so it runs at least once and a true result returns
// at once. Tests also use it the other way round, with a short limit, to show that something does
// not happen.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A player on the file backend in a temporary folder, with the states it reported.
class PlayerRig {
 public:
  PlayerRig()
      : backend_(platform::make_audio_backend("file:" + (folder_ / "out").string())),
        player_(backend_, [this](PlayState s) {
          std::lock_guard lock(mutex_);
          reported_.push_back(s);
        }) {}

  const test_support::TempFolder& folder() const { return folder_; }
  std::filesystem::path out_dir() const { return folder_ / "out"; }
  RecordingPlayer& player() { return player_; }

  std::vector<PlayState> Reported() {
    std::lock_guard lock(mutex_);
    return reported_;
  }
  // Compares the whole history, not just the latest state, so a short-lived state is not missed,
  // while an extra or misplaced one makes the wait run out and fail.
  bool WaitReported(std::vector<PlayState> states) {
    return WaitFor([&] { return Reported() == states; });
  }

 private:
  test_support::TempFolder folder_{"kelvane-playback"};
  std::shared_ptr<platform::AudioBackend> backend_;
  std::mutex mutex_;
  std::vector<PlayState> reported_;
  // Must stay the last member: it is then built after the backend, mutex and list that it uses,
  // and destroyed before them, so its callback cannot touch members that are already gone.
  RecordingPlayer player_;
};

// The name is appended to "call" and brings the extension with it, as in "call_gsm.wav"; the
// extension decides how Decoded reads the file.
struct CodecCase {
  const char* name;
  int code;
};

class PlaybackCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(PlaybackCodecs, PlaysTheDecodedSamplesToTheEndAndStops) {
  PlayerRig rig;
  const auto file = rig.folder() / (std::string("call") + GetParam().name);
  WriteRecording(file, GetParam().code, 0.3);
  const std::vector<std::int16_t> expected = Decoded(file);
  // Without a minimum length, an empty recording and an empty output would compare as equal and
  // the test would prove nothing.
  ASSERT_GE(expected.size(), 2000u);

  ASSERT_EQ(rig.player().Play(file), OpenResult::kOk);
  EXPECT_DOUBLE_EQ(rig.player().Duration(), expected.size() / 8000.0);
  ASSERT_TRUE(rig.WaitReported({PlayState::kPlaying, PlayState::kStopped}));

  EXPECT_EQ(Played(rig.out_dir(), 0), expected);
  EXPECT_EQ(rig.player().State(), PlayState::kStopped);
  // Reaching the end puts the position back to 0 but keeps the file loaded, the same as an
  // explicit Stop.
  EXPECT_EQ(rig.player().Position(), 0);
  EXPECT_EQ(rig.player().Url(), file);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlaybackCodecs,
                         ::testing::Values(CodecCase{".wav", 0}, CodecCase{"_alaw.wav", 1},
                                           CodecCase{"_ulaw.wav", 2}, CodecCase{"_msadpcm.wav", 6},
                                           CodecCase{"_gsm.wav", 7}, CodecCase{".vox", 3},
                                           CodecCase{".VOX", 3}),
                         [](const auto& info) {
                           // The index keeps the names apart, since code 3 occurs twice, as
                           // 5_code3 and 6_code3; GoogleTest rejects duplicate names.
                           return std::to_string(info.index) + "_code" +
                                  std::to_string(info.param.code);
                         });

class PlaybackSeek : public ::testing::TestWithParam<CodecCase> {};

TEST_P(PlaybackSeek, ContinuesFromTheNewPositionAtOnce) {
  PlayerRig rig;
  const auto file = rig.folder() / (std::string("call") + GetParam().name);
  WriteRecording(file, GetParam().code, 1.0);
  ASSERT_EQ(rig.player().Play(file), OpenResult::kOk);
  // Once sound has gone out, the sound from the new place follows in a fresh output.
  ASSERT_TRUE(WaitFor([&] { return !Played(rig.out_dir(), 0).empty(); }));
  rig.player().SetPosition(0.55);
  // The seek shows up in no state of its own, only in the second output.
  ASSERT_TRUE(rig.WaitReported({PlayState::kPlaying, PlayState::kStopped}));
  // 0.55 s at 8000 Hz is sample 4400.
  EXPECT_EQ(Played(rig.out_dir(), 1), Decoded(file, 4400));
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlaybackSeek,
                         ::testing::Values(CodecCase{".wav", 0}, CodecCase{"_gsm.wav", 7},
                                           CodecCase{".vox", 3}),
                         [](const auto& info) { return "code" + std::to_string(info.param.code); });

TEST(Playback, PositionIsClampedToTheRecording) {
  PlayerRig rig;
  const auto file = rig.folder() / "call.wav";
  WriteRecording(file, 0, 0.5);
  ASSERT_EQ(rig.player().Play(file), OpenResult::kOk);
  // Paused, the position does not move on between setting it and reading it back.
  rig.player().Pause();
  const struct {
    double asked;
    double expected;
  } cases[] = {{-3, 0}, {0.25, 0.25}, {99, 0.5}, {0.5, 0.5}, {0, 0}};
  for (const auto& c : cases) {
    rig.player().SetPosition(c.asked);
    EXPECT_DOUBLE_EQ(rig.player().Position(), c.expected) << c.asked;
  }
}

TEST(Playback, PauseKeepsThePositionAndLosesNothing) {
  PlayerRig rig;
  const auto file = rig.folder() / "call.wav";
  WriteRecording(file, 0, 2.0);
  ASSERT_EQ(rig.player().Play(file), OpenResult::kOk);
  ASSERT_TRUE(WaitFor([&] { return rig.player().Position() > 0.1; }));
  rig.player().Pause();
  EXPECT_EQ(rig.player().State(), PlayState::kPaused);
  // Paused, the player writes what it had taken and then nothing: the output
  // holds exactly what the position counts, and stays so.
  const auto settled = [&] {
    // The position is turned back into samples: 0.125 s must match 1000 samples in the output.
    // Rounding absorbs the error of the floating-point seconds.
    return Played(rig.out_dir(), 0).size() ==
           static_cast<std::size_t>(std::lround(rig.player().Position() * 8000));
  };
  ASSERT_TRUE(WaitFor(settled));
  const double paused_at = rig.player().Position();
  EXPECT_LT(paused_at, 2.0);
  // Here the wait is meant to run out: for 300 ms neither the position nor the output may move.
  EXPECT_FALSE(WaitFor([&] { return rig.player().Position() != paused_at || !settled(); }, 300ms));

  rig.player().Play();
  ASSERT_TRUE(rig.WaitReported(
      {PlayState::kPlaying, PlayState::kPaused, PlayState::kPlaying, PlayState::kStopped}));
  // Unlike a seek, pausing and resuming goes on in the same output, so output 0 holds the full
  // recording with no gap and no repeat.
  EXPECT_EQ(Played(rig.out_dir(), 0), Decoded(file));
}

TEST(Playback, StopKeepsTheFileAndCloseForgetsIt) {
  PlayerRig rig;
  const auto file = rig.folder() / "call.wav";
  WriteRecording(file, 0, 1.0);
  ASSERT_EQ(rig.player().Play(file), OpenResult::kOk);
  ASSERT_TRUE(WaitFor([&] { return rig.player().Position() > 0; }));
  rig.player().Stop();
  EXPECT_EQ(rig.player().State(), PlayState::kStopped);
  EXPECT_EQ(rig.player().Position(), 0);
  EXPECT_EQ(rig.player().Url(), file);
  EXPECT_DOUBLE_EQ(rig.player().Duration(), 1.0);
  // Seeking does nothing while stopped; playing again starts from the start.
  rig.player().SetPosition(0.5);
  EXPECT_EQ(rig.player().Position(), 0);
  rig.player().Play();
  EXPECT_EQ(rig.player().State(), PlayState::kPlaying);
  // Playing after a stop opens a new output, number 1. Its first 400 samples, 50 ms, are enough to
  // tell the start of the file from the 0.5 s asked for above.
  ASSERT_TRUE(WaitFor([&] { return Played(rig.out_dir(), 1).size() >= 400; }));
  const std::vector<std::int16_t> start = Decoded(file);
  EXPECT_TRUE(std::equal(start.begin(), start.begin() + 400, Played(rig.out_dir(), 1).begin()));

  rig.player().Close();
  EXPECT_EQ(rig.player().State(), PlayState::kStopped);
  EXPECT_TRUE(rig.player().Url().empty());
  EXPECT_EQ(rig.player().Duration(), 0);
  // With no file loaded, Play changes nothing and reports nothing, so the history below ends with
  // the stop from Close.
  rig.player().Play();
  EXPECT_EQ(rig.player().State(), PlayState::kStopped);
  EXPECT_EQ(rig.Reported(), (std::vector{PlayState::kPlaying, PlayState::kStopped,
                                         PlayState::kPlaying, PlayState::kStopped}));
}

TEST(Playback, PlayingAnotherFileStopsTheFirst) {
  PlayerRig rig;
  const auto first = rig.folder() / "first.wav";
  const auto second = rig.folder() / "second.vox";
  WriteRecording(first, 0, 1.0);
  WriteRecording(second, 3, 0.2);
  ASSERT_EQ(rig.player().Play(first), OpenResult::kOk);
  ASSERT_EQ(rig.player().Play(second), OpenResult::kOk);
  EXPECT_EQ(rig.player().Url(), second);
  // The stop of the first file is reported before the start of the second, and the second plays
  // into an output of its own.
  ASSERT_TRUE(rig.WaitReported(
      {PlayState::kPlaying, PlayState::kStopped, PlayState::kPlaying, PlayState::kStopped}));
  EXPECT_EQ(Played(rig.out_dir(), 1), Decoded(second));
}

TEST(Playback, FilesThatDoNotPlayLeaveThePlayerEmpty) {
  PlayerRig rig;
  const auto good = rig.folder() / "call.wav";
  WriteRecording(good, 0, 1.0);
  rig.folder().Write("notes.txt", "not a recording, but long enough to be read as one");
  const struct {
    std::filesystem::path file;
    OpenResult expected;
  } cases[] = {{rig.folder() / "gone.wav", OpenResult::kMissing},
               {rig.folder() / "gone.vox", OpenResult::kMissing},
               {rig.folder() / "notes.txt", OpenResult::kUnsupported},
               {rig.folder().path(), OpenResult::kUnsupported}};
  for (const auto& c : cases) {
    // Each case starts with a good file playing, so a failed open has to clear a loaded recording
    // rather than just leave an empty player as it was.
    ASSERT_EQ(rig.player().Play(good), OpenResult::kOk);
    EXPECT_EQ(rig.player().Play(c.file), c.expected) << c.file;
    EXPECT_EQ(rig.player().State(), PlayState::kStopped);
    EXPECT_TRUE(rig.player().Url().empty());
    EXPECT_EQ(rig.player().Duration(), 0);
  }
}

TEST(Playback, NoOutputIsNoDevice) {
  bool reported = false;
  RecordingPlayer player(nullptr, [&](PlayState) { reported = true; });
  test_support::TempFolder folder("kelvane-playback");
  // The recording exists and is valid, so the missing backend is the only reason left to refuse
  // it.
  WriteRecording(folder / "call.wav", 0, 0.2);
  EXPECT_EQ(player.Play(folder / "call.wav"), OpenResult::kNoDevice);
  EXPECT_EQ(player.State(), PlayState::kStopped);
  EXPECT_FALSE(reported);
}

TEST(Playback, RateIsClampedAndChangesTheLengthPlayed) {
  PlayerRig rig;
  const auto file = rig.folder() / "call.wav";
  WriteRecording(file, 0, 0.6);
  // The order matters, as the rate carries over from case to case: NaN is expected to leave the
  // 1.5 set just before it.
  const struct {
    double asked;
    double expected;
  } cases[] = {{0.1, 0.5}, {2, 1.5}, {1.5, 1.5}, {std::nan(""), 1.5}, {1, 1}};
  for (const auto& c : cases) {
    rig.player().SetRate(c.asked);
    EXPECT_EQ(rig.player().Rate(), c.expected) << c.asked;
  }
  rig.player().SetRate(1.5);
  ASSERT_EQ(rig.player().Play(file), OpenResult::kOk);
  ASSERT_TRUE(rig.WaitReported({PlayState::kPlaying, PlayState::kStopped}));
  // 0.6 s is 4800 samples; at rate 1.5 about 3200 remain, and 3000 to 3400 pass.
  EXPECT_NEAR(Played(rig.out_dir(), 0).size(), 4800 / 1.5, 200);
}

}  // namespace
}  // namespace kelvane::core::playback
