/*
 * Compares the header that SoundWriter leaves on disk with expected bytes kept as hex text. Each
 * Golden gives a record code and an amount of audio; the test writes that much filler, closes the
 * writer and checks the header, the file length and the RIFF size. The sizes in the hex text
 * depend on data_bytes, so the two must be changed together.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/sound_writer.h"
#include "temp_dir.h"

namespace kelvane::codec {
namespace {

// Drops the spaces first, so they may group the digits in whatever way reads best. An odd digit at
// the end would be ignored.
std::vector<std::uint8_t> hex(std::string text) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string vlog_chunk() {
  // The size word is little-endian and counts its own two bytes: "1000" is 16, for 2 + 14, and
  // "fe00" is 254, for 2 + 252.
  auto field = [](const std::string& size_word, int zero_bytes) {
    return size_word + std::string(2 * zero_bytes, '0');
  };
  // The chunk size 0x264 is 612: 6 bytes before the fields, then 16 + 16 + 254 + 128 + 128 + 64 =
  // 606.
  return "766c6f67 64020000 00000400 0000" + field("1000", 14) + field("1000", 14) +
         field("fe00", 252) + field("8000", 126) + field("8000", 126) + field("4000", 62);
}

struct Golden {
  const char* name;
  int record_code;
  std::size_t data_bytes;
  std::string header;
};

const std::vector<Golden>& goldens() {
  // The fact value counts samples, not bytes: ten MS ADPCM blocks of 500 give 5000 (0x1388), and
  // three GSM blocks of 320 give 960 (0x3c0). The PCM rows have no fact chunk. 0x4000 adds the
  // vlog chunk to the PCM and A-law rows but not to the last two.
  static const std::vector<Golden> table = {
      {"Pcm16OneSecond", 0, 16000,
       "52494646 a63e0000 57415645 666d7420 12000000 0100 0100 401f0000 803e0000 0200 1000 0000"
       "64617461 803e0000"},
      {"Pcm16Vlog", 0x4000, 0,
       "52494646 92020000 57415645 666d7420 12000000 0100 0100 401f0000 803e0000 0200 1000 0000" +
           vlog_chunk() + "64617461 00000000"},
      {"AlawOneSecond", 1, 8000,
       "52494646 721f0000 57415645 666d7420 12000000 0600 0100 401f0000 401f0000 0100 0800 0000"
       "66616374 04000000 401f0000 64617461 401f0000"},
      {"AlawVlogOneSecond", 0x4001, 8000,
       "52494646 de210000 57415645 666d7420 12000000 0600 0100 401f0000 401f0000 0100 0800 0000"
       "66616374 04000000 401f0000" +
           vlog_chunk() + "64617461 401f0000"},
      {"UlawEmpty", 2, 0,
       "52494646 32000000 57415645 666d7420 12000000 0700 0100 401f0000 401f0000 0100 0800 0000"
       "66616374 04000000 00000000 64617461 00000000"},
      {"MsAdpcmTenBlocks", 6 | 0x4000 | 0x2000, 2560,
       "52494646 520a0000 57415645 666d7420 32000000 0200 0100 401f0000 00100000 0001 0400 2000"
       "f401 0700 0001 0000 0002 00ff 0000 0000 c000 4000 f000 0000 cc01 30ff 8801 18ff"
       "66616374 04000000 88130000 64617461 000a0000"},
      {"GsmThreeBlocks", 7 | 0x4000, 195,
       "52494646 f7000000 57415645 666d7420 14000000 3100 0100 401f0000 59060000 4100 0000 0200"
       "4001 66616374 04000000 c0030000 64617461 c3000000"},
  };
  return table;
}

void PrintTo(const Golden& g, std::ostream* os) {
  *os << g.name;
}

class WaveHeaderGolden : public ::testing::TestWithParam<Golden> {};

// The bytes on disk after close, for each layout we write.
TEST_P(WaveHeaderGolden, FileStartsWithExactHeader) {
  const Golden& g = GetParam();
  test::TempDir dir;
  const std::string path = (dir / "a.wav").string();
  std::unique_ptr<SoundWriter> writer;
  ASSERT_EQ(SoundWriter::create(path, g.record_code, Container::kWave, Existing::kRefuse, &writer),
            WaveError::kOk);
  const std::vector<std::uint8_t> audio(g.data_bytes, 0x5A);
  ASSERT_EQ(writer->append(audio), WaveError::kOk);
  ASSERT_EQ(writer->close(), WaveError::kOk);

  const std::vector<std::uint8_t> expected = hex(g.header);
  const std::vector<std::uint8_t> file = test::read_all(path);
  // An exact length shows that nothing follows the audio, and the ASSERT keeps the slice below
  // within the file.
  ASSERT_EQ(file.size(), expected.size() + g.data_bytes);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + expected.size()), expected);
  // RIFF size is always the file length minus 8.
  EXPECT_EQ(test::le32_at(file, 4), file.size() - 8);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WaveHeaderGolden, ::testing::ValuesIn(goldens()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::codec
