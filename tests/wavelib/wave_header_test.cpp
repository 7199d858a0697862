/*
 * Checks how the wave reader finds the format and the audio inside a file. Each test assembles
 * bytes in memory with the shared builders, spoils them where needed and reads them through
 * layout_of, which gives no value for a refused file. No files on disk are involved.
 */
#include "wave_header.h"

#include <sstream>

#include <gtest/gtest.h>

#include "wave_test_files.h"

namespace kelvane::dalvero {
namespace {

using kelvane::testing::Chunk;
using kelvane::testing::fmt_body;
using kelvane::testing::riff;

// The bytes go through a string because the reader takes a stream. An empty vector becomes an
// empty stream.
std::optional<WaveLayout> layout_of(const std::vector<std::uint8_t>& bytes) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  return read_wave_layout(in);
}

TEST(WaveHeader, FindsFormatAndDataPastOtherChunks) {
  const std::vector<std::uint8_t> audio{1, 2, 3, 4};
  struct Case {
    const char* what;
    std::vector<Chunk> chunks;
    // With the 18-byte fmt and the fact chunk, the audio begins after 12 + 26 + 12 + 8 = 58 bytes.
    std::uint64_t offset;
  } cases[] = {
      {"plain", {{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", audio}}, 44},
      {"LIST before data",
       {{"fmt ", fmt_body(1, 1, 8000, 16)}, {"LIST", {'I', 'N', 'F', 'O'}}, {"data", audio}},
       56},
      {"odd LIST before fmt",
       {{"LIST", {1, 2, 3}}, {"fmt ", fmt_body(1, 1, 8000, 16)}, {"DATA", audio}},
       56},
      {"fmt of 18 bytes and fact",
       {{"fmt ",
         [] {
           auto b = fmt_body(1, 1, 8000, 16);
           b.insert(b.end(), {0, 0});
           return b;
         }()},
        {"fact", {4, 0, 0, 0}},
        {"data", audio}},
       58},
  };
  for (const Case& c : cases) {
    auto layout = layout_of(riff(c.chunks));
    ASSERT_TRUE(layout) << c.what;
    EXPECT_EQ(layout->format.tag, 1) << c.what;
    EXPECT_EQ(layout->format.bits_per_sample, 16) << c.what;
    EXPECT_EQ(layout->format.sample_rate, 8000u) << c.what;
    EXPECT_EQ(layout->data_offset, c.offset) << c.what;
    // The audio length is even, so padding cannot be mistaken for part of it.
    EXPECT_EQ(layout->data_size, audio.size()) << c.what;
  }
}

TEST(WaveHeader, RefusesFilesWithoutFormatOrData) {
  const std::vector<std::uint8_t> audio{1, 2};
  EXPECT_FALSE(layout_of(riff({{"fmt ", fmt_body(1, 1, 8000, 16)}})));
  EXPECT_FALSE(layout_of(riff({{"data", audio}, {"fmt ", fmt_body(1, 1, 8000, 16)}})));
  EXPECT_FALSE(layout_of(riff({{"fmt ", {1, 0}}, {"data", audio}})));  // short fmt
  auto not_riff = riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", audio}});
  // Only the first letter of the file changes, so the refusal can come from nothing but the RIFF
  // mark.
  not_riff[0] = 'X';
  EXPECT_FALSE(layout_of(not_riff));
  EXPECT_FALSE(layout_of({}));
}

TEST(WaveHeader, DataSizeIsCutToTheFile) {
  auto bytes = riff({{"fmt ", fmt_body(6, 1, 8000, 8)}, {"data", {1, 2, 3, 4}}});
  // Sets the two low bytes of the little-endian data size, which turns 4 into 65535 while four
  // bytes of audio remain.
  bytes[40] = 0xff;  // the data size claims far more than the file holds
  bytes[41] = 0xff;
  auto layout = layout_of(bytes);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->data_size, 4u);
}

}  // namespace
}  // namespace kelvane::dalvero
