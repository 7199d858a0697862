/*
 * Tests that write recordings to disk and read them back through SoundWriter and SoundReader.
 * Writer tests encode a synthetic signal, append the coded bytes, close the writer and compare the
 * file's bytes and sizes with worked-out values. Reader tests open either such a file or an image
 * built in memory by sun_file or wave_bytes, which can state sizes that disagree with the data.
 * The disk-full test also changes limits of the whole process and has to put them back.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "codec/codec.h"
#include "codec/g711.h"
#include "codec/sound_reader.h"
#include "codec/sound_writer.h"
#include "signals.h"
#include "temp_dir.h"

namespace kelvane::codec {
namespace {

// Uses EXPECT because the ASSERT macros only fit functions that return void. A failed create is
// reported here but does not stop the calling test.
std::unique_ptr<SoundWriter> create(const std::string& path, int code,
                                    Container container = Container::kWave) {
  std::unique_ptr<SoundWriter> writer;
  EXPECT_EQ(SoundWriter::create(path, code, container, Existing::kRefuse, &writer), WaveError::kOk);
  return writer;
}

// Makes room for whole blocks only, so samples.size() should be a multiple of block.samples. For
// MS ADPCM, 1000 samples are two blocks of 500 and give 2 * 256 = 512 bytes.
std::vector<std::uint8_t> encode(Format format, const std::vector<std::int16_t>& samples) {
  const BlockSize block = block_size(format);
  std::vector<std::uint8_t> out(samples.size() / block.samples * block.bytes);
  make_encoder(format)->encode(samples, out);
  return out;
}

// Walks the enum by value, so a code placed after kUnsupported would go untested. The set keeps
// views, so describe must return text that outlives the call.
TEST(WaveError, EveryCodeHasItsOwnText) {
  std::set<std::string_view> texts;
  for (int e = static_cast<int>(WaveError::kOk); e <= static_cast<int>(WaveError::kUnsupported);
       ++e) {
    const std::string_view text = describe(static_cast<WaveError>(e));
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  EXPECT_NE(texts.count(describe(static_cast<WaveError>(99))), 1u);
}

TEST(SoundWriter, RefusesToReplaceAnExistingFileUnlessAsked) {
  test::TempDir dir;
  const std::string path = (dir / "taken.wav").string();
  std::ofstream(path) << "keep";
  std::unique_ptr<SoundWriter> writer;
  EXPECT_EQ(SoundWriter::create(path, 1, Container::kWave, Existing::kRefuse, &writer),
            WaveError::kExists);
  EXPECT_EQ(SoundWriter::create(path, 3, Container::kRaw, Existing::kRefuse, &writer),
            WaveError::kExists);
  EXPECT_EQ(test::read_all(path), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));

  ASSERT_EQ(SoundWriter::create(path, 1, Container::kWave, Existing::kReplace, &writer),
            WaveError::kOk);
  ASSERT_EQ(writer->close(), WaveError::kOk);
  // Nothing was appended, so only the A-law header is left: 12 bytes of RIFF head, 26 of fmt, 12
  // of fact and 8 of data head.
  EXPECT_EQ(std::filesystem::file_size(path), 58u);
}

TEST(SoundWriter, RefusesCodesTheContainerCannotHoldBeforeCreatingAnything) {
  test::TempDir dir;
  // 0x2003 is code 3 with a flag bit added, and the flag must not carry it past the check. Plain 3
  // is accepted in a raw file.
  for (const int code : {3, 4, 5, 8, 0x2003, 0xFFF}) {
    std::unique_ptr<SoundWriter> writer;
    EXPECT_EQ(SoundWriter::create((dir / "x.wav").string(), code, Container::kWave,
                                  Existing::kRefuse, &writer),
              WaveError::kBadFormat)
        << code;
    // The code has to be checked before the file is opened, or a refused call would leave an empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists((dir / "x.wav").string()));
  }
  std::unique_ptr<SoundWriter> writer;
  EXPECT_EQ(
      SoundWriter::create((dir / "x.vox").string(), 4, Container::kRaw, Existing::kRefuse, &writer),
      WaveError::kBadFormat);
}

TEST(SoundWriter, RawOkiFileHoldsOnlyTheCodes) {
  test::TempDir dir;
  const std::string path = (dir / "a.vox").string();
  auto writer = create(path, 3, Container::kRaw);
  const auto coded = encode(Format::kOkiAdpcm, test::tone(1000, -10, 320));
  ASSERT_EQ(coded.size(), 160u);  // 40 ms
  ASSERT_EQ(writer->append(coded), WaveError::kOk);
  ASSERT_EQ(writer->close(), WaveError::kOk);
  EXPECT_EQ(test::read_all(path), coded);
}

TEST(SoundWriter, CountsOnlyWholeBlocks) {
  test::TempDir dir;
  const std::string path = (dir / "a.wav").string();
  auto writer = create(path, 6);
  const auto blocks = encode(Format::kMsAdpcm, test::tone(300, -20, 1000));
  ASSERT_EQ(writer->append(blocks), WaveError::kOk);
  // 100 bytes are less than one 256-byte block. append still reports kOk, yet they add nothing to
  // the count and are not in the file after close.
  ASSERT_EQ(writer->append(std::vector<std::uint8_t>(100, 1)), WaveError::kOk);
  EXPECT_EQ(writer->sample_count(), 1000u);
  ASSERT_EQ(writer->close(), WaveError::kOk);

  const auto file = test::read_all(path);
  // The header is 12 bytes of RIFF head, 58 of fmt, 12 of fact and 8 of data head. The fact value
  // is thus at 70 + 8 = 78 and the data size at 82 + 4 = 86.
  ASSERT_EQ(file.size(), 90u + 512);
  EXPECT_EQ(test::le32_at(file, 4), 82u + 512);  // RIFF size
  EXPECT_EQ(test::le32_at(file, 78), 1000u);     // fact
  EXPECT_EQ(test::le32_at(file, 86), 512u);      // data
}

TEST(SoundWriter, RefreshedHeaderLetsAReaderOpenARecordingInProgress) {
  test::TempDir dir;
  const std::string path = (dir / "live.wav").string();
  auto writer = create(path, 1);
  const auto second = encode(Format::kAlaw, test::tone(1000, -20, 8000));
  ASSERT_EQ(writer->append(second), WaveError::kOk);
  ASSERT_EQ(writer->append(second), WaveError::kOk);
  // Puts the current sizes into the header while recording goes on. The next append is not in
  // them, so the reader below finds 2 * 8000 samples.
  ASSERT_EQ(writer->refresh_header(), WaveError::kOk);
  ASSERT_EQ(writer->append(second), WaveError::kOk);

  // As a player would find the file after a crash at this point.
  std::unique_ptr<SoundReader> reader;
  ASSERT_EQ(SoundReader::open_file(path, &reader), WaveError::kOk);
  EXPECT_EQ(reader->sample_count(), 16000u);
  std::vector<std::int16_t> samples(20000);
  std::size_t got = 0;
  ASSERT_EQ(reader->read_samples(samples, &got), WaveError::kOk);
  EXPECT_EQ(got, 16000u);

  ASSERT_EQ(writer->close(), WaveError::kOk);
  ASSERT_EQ(SoundReader::open_file(path, &reader), WaveError::kOk);
  EXPECT_EQ(reader->sample_count(), 24000u);
}

TEST(SoundWriter, FullDiskLeavesAShortConsistentFile) {
  test::TempDir dir;
  const std::string path = (dir / "full.wav").string();
  auto writer = create(path, 7);
  const auto pairs = encode(Format::kGsm610, test::tone(1000, -20, 320 * 5));

  // The file-size limit stands in for a full disk: writes past it fail with EFBIG.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process, so it is ignored here to let the write return an error
  // instead.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Room for the 60-byte header, three blocks of 65 and 20 bytes more, 275 in all. The fourth
  // block would end at 320, so it fits only in part.
  small.rlim_cur = 60 + 65 * 3 + 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<WaveError> results;
  // Results are collected and checked later, since an ASSERT returning from inside the loop would
  // leave the whole process under the small limit.
  for (int i = 0; i < 4; ++i) {
    results.push_back(writer->append(std::span(pairs).subspan(65 * i, 65)));
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(results, (std::vector<WaveError>{WaveError::kOk, WaveError::kOk, WaveError::kOk,
                                             WaveError::kIo}));
  EXPECT_EQ(writer->data_bytes(), 195u);

  // Room again: the recording goes on from the last whole block.
  ASSERT_EQ(writer->append(std::span(pairs).subspan(65 * 4, 65)), WaveError::kOk);
  ASSERT_EQ(writer->close(), WaveError::kOk);
  const auto file = test::read_all(path);
  ASSERT_EQ(file.size(), 60u + 260);
  EXPECT_EQ(test::le32_at(file, 4), 52u + 260);
  EXPECT_EQ(test::le32_at(file, 48), 1280u);
  EXPECT_EQ(test::le32_at(file, 56), 260u);
  // The fifth encoded block, at 4 * 65 = 260 in pairs, must directly follow the third, at 60 + 195
  // = 255 in the file, with nothing left of the failed fourth.
  EXPECT_TRUE(std::equal(file.begin() + 60 + 195, file.end(), pairs.begin() + 260));
}

TEST(SoundWriter, FileIsClosedOnExec) {
  test::TempDir dir;
  const std::string path = (dir / "a.wav").string();
  auto writer = create(path, 0);
  bool found = false;
  // Finds the writer's descriptor through its link in /proc, so the test needs Linux. With ec, a
  // link that vanishes during the walk does not throw.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::string flags;
    // fdinfo lists keys and values in pairs. The loop stops with the value that follows "flags:"
    // in flags; it is written in octal, hence base 8 below.
    while (info >> key >> flags && key != "flags:") {
    }
    EXPECT_NE(std::stoul(flags, nullptr, 8) & O_CLOEXEC, 0u);
    found = true;
  }
  EXPECT_TRUE(found);
}

// Our own reader gets back what each layout holds.
struct ReadBack {
  const char* name;
  int code;
  SampleCoding coding;
};

// GoogleTest finds this by name and prints the case's name in place of the struct's raw bytes.
void PrintTo(const ReadBack& r, std::ostream* os) {
  *os << r.name;
}

class SoundReaderLayouts : public ::testing::TestWithParam<ReadBack> {};

TEST_P(SoundReaderLayouts, ReadsBackWhatWasWritten) {
  const ReadBack& p = GetParam();
  Format format;
  ASSERT_TRUE(format_from_code(p.code, &format));
  const BlockSize block = block_size(format);
  const auto in =
      test::make_signal(test::Signal::kBurst, 8000 / block.samples * block.samples, block.samples);
  const auto coded = encode(format, in);
  // The decoder's own output is the reference, not the input, because the lossy codings do not
  // return the samples they were given.
  std::vector<std::int16_t> expected(in.size());
  make_decoder(format)->decode(coded, expected);

  test::TempDir dir;
  const std::string path = (dir / "a.wav").string();
  auto writer = create(path, p.code);
  ASSERT_EQ(writer->append(coded), WaveError::kOk);
  ASSERT_EQ(writer->close(), WaveError::kOk);

  std::unique_ptr<SoundReader> reader;
  ASSERT_EQ(SoundReader::open_file(path, &reader), WaveError::kOk);
  EXPECT_EQ(reader->info().container, SoundContainer::kWave);
  EXPECT_EQ(reader->info().coding, p.coding);
  EXPECT_EQ(reader->info().sample_rate, 8000u);
  EXPECT_EQ(reader->info().has_vlog, (p.code & kRecordFlagVlog) != 0);
  if (reader->info().has_vlog) {
    EXPECT_EQ(reader->info().vlog[2], 4);  // version 0x40000
  }
  ASSERT_EQ(reader->sample_count(), in.size());
  std::vector<std::int16_t> out(in.size() + 10);
  std::size_t got = 0;
  ASSERT_EQ(reader->read_samples(out, &got), WaveError::kOk);
  out.resize(got);
  EXPECT_EQ(out, expected);

  // Seeking into the middle of a block lands on the same samples.
  const std::size_t at = block.samples * 3 + block.samples / 2 + 401;
  // For MS ADPCM the target is 1500 + 250 + 401 = 2151, which is 151 samples into the fifth block,
  // so landing on a block start would be noticed.
  ASSERT_EQ(reader->seek_sample(at), WaveError::kOk);
  std::vector<std::int16_t> part(50);
  ASSERT_EQ(reader->read_samples(part, &got), WaveError::kOk);
  ASSERT_EQ(got, part.size());
  if (format != Format::kGsm610) {  // GSM restarts its decoder at the seek
    EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin() + at));
  }

  ASSERT_EQ(reader->seek_sample(0), WaveError::kOk);
  std::vector<std::uint8_t> raw(coded.size() + 5);
  EXPECT_EQ(reader->read_data(raw), coded.size());
  raw.resize(coded.size());
  EXPECT_EQ(raw, coded);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SoundReaderLayouts,
                         ::testing::Values(ReadBack{"Pcm16", 0, SampleCoding::kPcm16Le},
                                           ReadBack{"Alaw", 1, SampleCoding::kAlaw},
                                           ReadBack{"AlawVlog", 0x4001, SampleCoding::kAlaw},
                                           ReadBack{"Ulaw", 2, SampleCoding::kUlaw},
                                           ReadBack{"MsAdpcm", 6, SampleCoding::kMsAdpcm},
                                           ReadBack{"Gsm", 7, SampleCoding::kGsm610}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Builds a 28-byte header: the magic, then header size, data size, encoding, rate, channels and a
// zero as big-endian words. declared is stored as given and need not match data.
std::vector<std::uint8_t> sun_file(std::uint32_t encoding, std::uint32_t declared,
                                   std::vector<std::uint8_t> data, std::uint32_t channels = 1) {
  std::vector<std::uint8_t> out = {'.', 's', 'n', 'd'};
  for (const std::uint32_t v : {28u, declared, encoding, 8000u, channels, 0u}) {
    const auto word = be32(v);
    out.insert(out.end(), word.begin(), word.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(SoundReader, ReadsSunAudio) {
  struct Case {
    std::uint32_t encoding;
    std::uint32_t declared;
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> samples;
  };
  // The first case declares 4 of its 5 bytes, so 0x99 must not be read. In the second, 0xFFFFFFFF
  // means the length is unknown and the samples run to the end of the input.
  const std::vector<Case> cases = {
      {3, 4, {0x12, 0x34, 0xFF, 0xFE, 0x99}, {0x1234, -2}},  // big-endian linear
      {1,
       0xFFFFFFFF,
       {0xFF, 0x80, 0x00},
       {ulaw_decode(0xFF), ulaw_decode(0x80), ulaw_decode(0x00)}},
      {27, 2, {0xD5, 0x55}, {8, -8}},  // standard A-law: bit 7 set is positive
  };
  for (const Case& c : cases) {
    const auto bytes = sun_file(c.encoding, c.declared, c.data);
    std::unique_ptr<SoundReader> reader;
    ASSERT_EQ(SoundReader::open_bytes(bytes, &reader), WaveError::kOk) << c.encoding;
    EXPECT_EQ(reader->info().container, SoundContainer::kSun);
    EXPECT_EQ(reader->info().data_offset, 28u);
    std::vector<std::int16_t> out(10);
    std::size_t got = 0;
    ASSERT_EQ(reader->read_samples(out, &got), WaveError::kOk);
    out.resize(got);
    EXPECT_EQ(out, c.samples) << c.encoding;
  }
  std::unique_ptr<SoundReader> reader;
  // The reader recognizes this encoding but cannot decode it: opening works and info names the
  // coding, and only read_samples fails.
  const auto g721 = sun_file(23, 2, {0x12, 0x34});
  ASSERT_EQ(SoundReader::open_bytes(g721, &reader), WaveError::kOk);
  EXPECT_EQ(reader->info().coding, SampleCoding::kG721);
  std::vector<std::int16_t> out(4);
  std::size_t got = 0;
  EXPECT_EQ(reader->read_samples(out, &got), WaveError::kUnsupported);
}

// Leaves the RIFF size at zero. A nonzero data_size_override replaces the stated size of the data
// chunk only. An odd body gets a pad byte that its size does not count.
std::vector<std::uint8_t> wave_bytes(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& chunks,
    std::uint32_t data_size_override = 0) {
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& [id, body] : chunks) {
    out.insert(out.end(), id.begin(), id.end());
    const std::uint32_t size = id == "data" && data_size_override
                                   ? data_size_override
                                   : static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2) out.push_back(0);
  }
  return out;
}

// The rates are fixed at 8000 samples (0x1F40) and 16000 bytes (0x3E80) a second, whatever align
// says. channels and bits are stored as one byte, so they must stay below 256.
std::vector<std::uint8_t> fmt(std::uint16_t tag, std::uint16_t channels, std::uint16_t align,
                              std::uint16_t bits) {
  return {std::uint8_t(tag),
          std::uint8_t(tag >> 8),
          std::uint8_t(channels),
          0,
          0x40,
          0x1F,
          0,
          0,
          0x80,
          0x3E,
          0,
          0,
          std::uint8_t(align),
          std::uint8_t(align >> 8),
          std::uint8_t(bits),
          0};
}

// Byte 7 is the low byte of the big-endian header size, so the header now claims 200 bytes in a
// file of 32.
std::vector<std::uint8_t> sun_header_past_end() {
  auto bytes = sun_file(3, 4, {1, 2, 3, 4});
  bytes[7] = 200;
  return bytes;
}

TEST(SoundReader, RefusesDamagedAndForeignInput) {
  const std::vector<std::uint8_t> pcm = fmt(1, 1, 2, 16);
  const std::vector<std::uint8_t> four = {1, 2, 3, 4};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    WaveError error;
  };
  // kNotSound is for input with no known container at its start, kMalformed for broken structure,
  // and kUnsupported for a readable header whose coding, channel count or block size is not
  // handled.
  const std::vector<Case> cases = {
      {"empty", {}, WaveError::kNotSound},
      {"text", std::vector<std::uint8_t>(40, 'x'), WaveError::kNotSound},
      {"no data chunk", wave_bytes({{"fmt ", pcm}, {"LIST", four}}), WaveError::kMalformed},
      {"data before fmt", wave_bytes({{"data", four}, {"fmt ", pcm}}), WaveError::kMalformed},
      {"short fmt", wave_bytes({{"fmt ", {1, 0, 1, 0}}, {"data", four}}), WaveError::kMalformed},
      {"stereo", wave_bytes({{"fmt ", fmt(1, 2, 4, 16)}, {"data", four}}), WaveError::kUnsupported},
      {"8-bit linear", wave_bytes({{"fmt ", fmt(1, 1, 1, 8)}, {"data", four}}),
       WaveError::kUnsupported},
      {"odd GSM block", wave_bytes({{"fmt ", fmt(0x31, 1, 64, 0)}, {"data", four}}),
       WaveError::kUnsupported},
      {"sun header past end", sun_header_past_end(), WaveError::kMalformed},
      {"sun stereo", sun_file(3, 4, four, 2), WaveError::kUnsupported},
      {"sun unknown encoding", sun_file(2, 4, four), WaveError::kUnsupported},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SoundReader> reader;
    EXPECT_EQ(SoundReader::open_bytes(c.bytes, &reader), c.error) << c.name;
  }

  // A huge chunk size ends the walk instead of reading out of bounds.
  auto huge = wave_bytes({{"fmt ", pcm}, {"junk", four}, {"data", four}});
  // The junk chunk starts at 12 + 24 = 36, so its size is in bytes 40 to 43. With 0xFFFFFFFF
  // there, the data chunk behind it cannot be reached and counts as missing.
  huge[36 + 4] = huge[36 + 5] = huge[36 + 6] = huge[36 + 7] = 0xFF;
  std::unique_ptr<SoundReader> reader;
  EXPECT_EQ(SoundReader::open_bytes(huge, &reader), WaveError::kMalformed);

  // A data size beyond the file is cut to what the file holds.
  const auto longer = wave_bytes({{"fmt ", pcm}, {"data", four}}, 1000000);
  ASSERT_EQ(SoundReader::open_bytes(longer, &reader), WaveError::kOk);
  EXPECT_EQ(reader->info().data_bytes, 4u);
  EXPECT_EQ(reader->sample_count(), 2u);
}

}  // namespace
}  // namespace kelvane::codec
