// The library through its C header, on the file audio backend: what is played
// lands in DIR/out-<n>.raw, what is captured comes from DIR/in.raw.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "codec/codec.h"
#include "codec/sound_writer.h"
#include "dalvero.h"
#include "temp_folder.h"
#include "wave_test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kelvane::testing;

// The boxes' A-law (G.711 with the sign bit reversed), written out here so
// that the test does not lean on the library's own table.
std::int16_t box_alaw(std::uint8_t c) {
  // Undoes the inversion of every other bit, then splits the code into a 3-bit segment and a 4-bit
  // step. For 0x2A, x is 0x7F, s is 7 and m is 15, so the magnitude is ((30 + 33) << 6) * 8 =
  // 32256. Bit 7 is clear, and in this coding that means positive.
  const int x = c ^ 0x55;
  const int s = (x >> 4) & 7;
  const int m = x & 15;
  const int mag = s == 0 ? (2 * m + 1) * 8 : ((2 * m + 33) << (s - 1)) * 8;
  return static_cast<std::int16_t>((c & 0x80) ? -mag : mag);
}

// A 440 Hz sine at 8000 samples a second, so n = 2400 lasts 0.3 s. The amplitude must stay within
// 16 bits, because the cast does not clip.
std::vector<std::int16_t> tone(std::size_t n, double amplitude = 8000) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * 440.0 * i / 8000.0));
  }
  return s;
}

// A wave file in one of the recorder's codecs, written by the system's writer.
void write_coded(const fs::path& path, int record_code, kelvane::codec::Format format,
                 const std::vector<std::int16_t>& samples) {
  std::unique_ptr<kelvane::codec::SoundWriter> writer;
  // A failed ASSERT here leaves only this helper. The calling test goes on and fails at its own
  // checks of the file.
  ASSERT_EQ(kelvane::codec::SoundWriter::create(path.string(), record_code,
                                                kelvane::codec::Container::kWave,
                                                kelvane::codec::Existing::kReplace, &writer),
            kelvane::codec::WaveError::kOk);
  auto encoder = kelvane::codec::make_encoder(format);
  // Two bytes per sample is the size of plain 16-bit PCM. encode returns the number of bytes it
  // really wrote, and the buffer is cut to that so no padding reaches the file.
  std::vector<std::uint8_t> coded(samples.size() * 2);
  coded.resize(encoder->encode(samples, coded));
  ASSERT_EQ(writer->append(coded), kelvane::codec::WaveError::kOk);
  ASSERT_EQ(writer->close(), kelvane::codec::WaveError::kOk);
}

// 16-bit samples of `wav` as an independent decoder (sox) reads them.
std::vector<std::uint8_t> sox_decode(const fs::path& wav) {
  const fs::path raw = wav.string() + ".raw";
  const std::string cmd = "sox '" + wav.string() + "' -t raw -e signed-integer -b 16 '" +
                          raw.string() + "' 2>/dev/null";
  // A failed or absent sox gives an empty result, which the caller must reject by size. Otherwise
  // two empty results could pass as equal.
  if (std::system(cmd.c_str()) != 0) return {};
  auto bytes = read_file(raw);
  fs::remove(raw);
  return bytes;
}

// Each test gets its own folder, which serves as the sound card: the backend named in
// KELVANE_AUDIO writes and reads there. The tests start work through the C calls, poll until it is
// done and then compare the files.
class DalveroApi : public ::testing::Test {
 protected:
  // The folder differs for each test, so the variable is set again before my_init runs.
  void SetUp() override {
    ::setenv("KELVANE_AUDIO", ("file:" + dir_.string()).c_str(), 1);
    my_init();
  }
  // Runs before the members are destroyed, so playing and recording are told to end while the
  // folder still exists. This also keeps a test that failed halfway from leaving the library busy
  // for the next one.
  void TearDown() override {
    my_play_terminate();
    my_rec_terminate();
  }

  // Polls because the play call returns at once. Gives false when the sound outlasts the limit, so
  // a hang becomes a test failure.
  bool wait_idle(std::chrono::milliseconds within = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (my_play_state() != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  static bool is_out(const fs::path& p) { return p.filename().string().rfind("out-", 0) == 0; }

  // Removes only the backend's output and keeps the input files. Tests that play several files
  // call it before each one, since played() accepts just a single output file.
  void clear_played() {
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (is_out(e.path())) fs::remove(e.path());
    }
  }

  // The bytes of the one out-<n>.raw (empty when there is none or several).
  std::vector<std::uint8_t> played() {
    std::vector<fs::path> outs;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (is_out(e.path())) outs.push_back(e.path());
    }
    // Several outputs count as none, so an unexpected extra file fails the comparison instead of
    // one being picked by chance.
    return outs.size() == 1 ? read_file(outs[0]) : std::vector<std::uint8_t>{};
  }

  // Must stay declared before dir_, which is initialised from it.
  kelvane::test_support::TempFolder folder_{"kelvane-dalvero"};
  fs::path dir_ = folder_.path();
};

TEST_F(DalveroApi, PlayStateGoesOneThenZero) {
  EXPECT_EQ(my_play_state(), 0);
  const auto samples = tone(2400);  // 0.3 s
  // The upper-case name checks that the wave extension is recognised in capitals as well.
  write_file(dir_ / "ALERT.WAV",
             riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", pcm16_bytes(samples)}}));
  ASSERT_EQ(my_play_file_async((dir_ / "ALERT.WAV").c_str(), 0), 0);
  // The 0.3 s of sound should still be running here, so the state must already be 1 when the call
  // returns.
  EXPECT_EQ(my_play_state(), 1);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(played(), pcm16_bytes(samples));  // parsed as a wave file, not raw
}

TEST_F(DalveroApi, ASecondPlayWhilePlayingIsRefused) {
  // 80000 samples are 10 s, long enough that the second call surely meets a sound in progress.
  write_file(dir_ / "long.wav",
             riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", pcm16_bytes(tone(80000))}}));
  ASSERT_EQ(my_play_file_async((dir_ / "long.wav").c_str(), 0), 0);
  EXPECT_EQ(my_play_file_async((dir_ / "long.wav").c_str(), 0), -1);
  // The refused call must not have disturbed the first sound.
  EXPECT_EQ(my_play_state(), 1);
  const auto since = std::chrono::steady_clock::now();
  EXPECT_EQ(my_play_terminate(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - since, 2s);  // 10 s of sound cut short
  EXPECT_EQ(my_play_state(), 0);
  // Stopping when nothing plays is a success too.
  EXPECT_EQ(my_play_terminate(), 0);
}

TEST_F(DalveroApi, PlaysEachCodingItReads) {
  std::vector<std::uint8_t> codes;
  // 37 is odd, so i * 37 modulo 256 meets every byte value once in each 256 steps. The 800 codes
  // therefore cover the whole decoding table three times and a bit more.
  for (int i = 0; i < 800; ++i)
    codes.push_back(static_cast<std::uint8_t>(i * 37));
  std::vector<std::int16_t> alaw, ulaw;
  for (auto c : codes) {
    alaw.push_back(box_alaw(c));
    // Mu-law stores its bits inverted. For code 0x00, x is 255 and the magnitude is ((30 + 33) <<
    // 7) * 4 - 132 = 32124, negative because bit 7 of x is set.
    const int x = static_cast<std::uint8_t>(~c);
    const int mag = ((2 * (x & 15) + 33) << ((x >> 4) & 7)) * 4 - 132;
    ulaw.push_back(static_cast<std::int16_t>((x & 0x80) ? -mag : mag));
  }
  // The 8-bit samples are expected in the output byte for byte, not widened to 16 bits.
  const std::vector<std::uint8_t> pcm8{0, 64, 128, 192, 255, 128};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {"list.wav",
       riff({{"fmt ", fmt_body(1, 1, 8000, 16)},
             {"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0, 'x'}},
             {"data", pcm16_bytes(tone(400))}}),
       pcm16_bytes(tone(400))},
      {"alaw.wav", riff({{"fmt ", fmt_body(6, 1, 8000, 8)}, {"data", codes}}), pcm16_bytes(alaw)},
      {"ulaw.wav", riff({{"fmt ", fmt_body(7, 1, 8000, 8)}, {"data", codes}}), pcm16_bytes(ulaw)},
      {"pcm8.wav", riff({{"fmt ", fmt_body(1, 1, 8000, 8)}, {"data", pcm8}}), pcm8},
      {"alert.pcm", codes, pcm16_bytes(alaw)},  // any other name is raw A-law
  };
  for (const Case& c : cases) {
    // Without this the output of the previous case would still be there and played() would return
    // nothing.
    clear_played();
    write_file(dir_ / c.name, c.file);
    ASSERT_EQ(my_play_file_async((dir_ / c.name).c_str(), 0), 0) << c.name;
    ASSERT_TRUE(wait_idle()) << c.name;
    EXPECT_EQ(played(), c.expected) << c.name;
  }
}

TEST_F(DalveroApi, PlaysTheRecordersAdpcmAndGsmFilesAsSoxDecodesThem) {
  // record_code goes to the file writer and format to the encoder, so the two must name the same
  // coding.
  struct Case {
    const char* name;
    int record_code;
    kelvane::codec::Format format;
  } cases[] = {
      {"adpcm.wav", 6, kelvane::codec::Format::kMsAdpcm},
      {"gsm.wav", 7, kelvane::codec::Format::kGsm610},
  };
  for (const Case& c : cases) {
    clear_played();
    write_coded(dir_ / c.name, c.record_code, c.format, tone(4000));
    const auto expected = sox_decode(dir_ / c.name);
    // Block codings need not give back exactly the 4000 samples that went in, so 3200 are enough.
    // The bound also catches the empty result of a failed sox run.
    ASSERT_GE(expected.size(), 2 * 3200u) << c.name;
    ASSERT_EQ(my_play_file_async((dir_ / c.name).c_str(), 0), 0) << c.name;
    ASSERT_TRUE(wait_idle()) << c.name;
    EXPECT_EQ(played(), expected) << c.name;
  }
}

TEST_F(DalveroApi, FilesThatCannotBePlayedGiveMinusTwo) {
  // The audio is not empty, so a refusal comes from the format or the chunk names and not from a
  // lack of data.
  const std::vector<std::uint8_t> audio(100, 0x55);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"nodata.wav", riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"LIST", {1, 2}}})},
      // Microsoft ADPCM and GSM in block layouts other than the recorder's
      {"adpcm512.wav", riff({{"fmt ", fmt_body(2, 1, 8000, 4)}, {"data", audio}})},
      {"gsm-stereo.wav", riff({{"fmt ", fmt_body(0x31, 2, 8000, 0)}, {"data", audio}})},
      {"ieee-float.wav", riff({{"fmt ", fmt_body(3, 1, 8000, 32)}, {"data", audio}})},
      {"pcm24.wav", riff({{"fmt ", fmt_body(1, 1, 8000, 24)}, {"data", audio}})},
      // chunk names match exactly: "DATA" is not the data chunk
      {"upper-data.wav", riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"DATA", audio}})},
      {"text.wav", {'h', 'e', 'l', 'l', 'o'}},
  };
  for (const Case& c : cases) {
    write_file(dir_ / c.name, c.file);
    EXPECT_EQ(my_play_file_async((dir_ / c.name).c_str(), 0), -2) << c.name;
    // A refused file must leave the player idle. Otherwise the next case would get -1 for busy
    // instead of -2.
    EXPECT_EQ(my_play_state(), 0) << c.name;
  }
  EXPECT_EQ(my_play_file_async((dir_ / "missing.wav").c_str(), 0), -2);
  EXPECT_EQ(my_play_file_async(nullptr, 0), -2);
}

TEST_F(DalveroApi, RecordingDecodesToWhatWasCaptured) {
  const auto captured = tone(4000, 12000);  // 0.5 s, then the backend gives silence
  write_file(dir_ / "in.raw", pcm16_bytes(captured));
  const fs::path wav = dir_ / "rec.wav";
  ASSERT_EQ(my_rec_file_async(wav.c_str(), 0), 0);
  // Only one recording runs at a time, and another file name makes no difference.
  EXPECT_EQ(my_rec_file_async((dir_ / "other.wav").c_str(), 0), -1);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The header takes 58 bytes and each A-law sample one byte. Waiting for 800 bytes more, 0.1 s of
  // the silence that follows, makes sure the whole tone is in the file before recording stops.
  while (!fs::exists(wav) || fs::file_size(wav) < 58 + captured.size() + 800) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(my_rec_terminate(), 0);

  const auto file = read_file(wav);
  // Reads a little-endian number. The top byte is made unsigned before the shift, because a value
  // of 128 or more would not fit a signed int.
  auto u32 = [&](std::size_t at) {
    return file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
           static_cast<std::uint32_t>(file[at + 3]) << 24;
  };
  // Comes before the header reads, which reach up to byte 57.
  ASSERT_GE(file.size(), 58u + captured.size());
  // The RIFF size leaves out its own 8 bytes of name and size, and the data size leaves out the
  // 58-byte header. Both must match the finished file.
  EXPECT_EQ(u32(4), file.size() - 8);
  EXPECT_EQ(u32(54), file.size() - 58);

  // An independent decoder reads it. sox knows standard G.711, which is the
  // mirror image of the boxes' A-law, so it hears the captured sound inverted.
  const fs::path raw = dir_ / "decoded.raw";
  const std::string cmd = "sox '" + wav.string() + "' -t raw -e signed-integer -b 16 '" +
                          raw.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto decoded = read_file(raw);
  // One A-law byte becomes one 16-bit sample, hence twice the size.
  ASSERT_EQ(decoded.size(), 2 * (file.size() - 58));
  for (std::size_t i = 0; i < captured.size(); ++i) {
    const auto v = static_cast<std::int16_t>(decoded[2 * i] | decoded[2 * i + 1] << 8);
    const int want = -captured[i];
    // A-law steps grow with loudness, so the allowed error does too: 16 for values below 256, and
    // 750 at the peak of 12000.
    ASSERT_LE(std::abs(v - want), std::max(16, std::abs(want) / 16)) << "sample " << i;
  }
}

TEST_F(DalveroApi, RecordingToAnUncreatableFileFails) {
  // The parent folders do not exist, so the file cannot be opened.
  EXPECT_EQ(my_rec_file_async((dir_ / "no" / "such" / "dir.wav").c_str(), 0), -1);
  EXPECT_EQ(my_rec_file_async(nullptr, 0), -1);
  // The failed starts must leave nothing running, and stopping without a recording still succeeds.
  EXPECT_EQ(my_rec_terminate(), 0);
}

}  // namespace
