/*
 * Checks the sample coding and the wave header code directly, without playing anything. Known
 * values pin the decoders, and round trips tie the A-law encoder to its decoder. Header tests
 * build small files in memory with the shared builders, pass them through layout_of and compare
 * the format, offset and size found. The last test feeds a header made by the library back to its
 * own reader.
 */
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "g711.h"
#include "wave_header.h"
#include "wave_test_files.h"

namespace kelvane::dalvero {
namespace {

using kelvane::testing::Chunk;
using kelvane::testing::fmt_body;
using kelvane::testing::riff;

TEST(G711, SystemALawHasTheSignBitReversed) {
  // Standard G.711 gives +8 for 0xD5 and -8 for 0x55; the boxes' A-law is the mirror.
  EXPECT_EQ(alaw_decode(0xD5), -8);
  EXPECT_EQ(alaw_decode(0x55), 8);
  // 0x2A and 0xAA differ only in the sign bit and give the largest magnitude of the code.
  EXPECT_EQ(alaw_decode(0x2A), 32256);
  EXPECT_EQ(alaw_decode(0xAA), -32256);
  // Exact equality over all codes proves that no two of them decode to the same value.
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(alaw_encode(alaw_decode(static_cast<std::uint8_t>(c))), c) << c;
  }
  // v is an int so that the loop can pass 32767 and end. At -32768 the nearest code is -32256, an
  // error of 512 where 2048 is allowed.
  for (int v = -32768; v < 32768; v += 7) {
    const int back = alaw_decode(alaw_encode(static_cast<std::int16_t>(v)));
    EXPECT_LE(std::abs(back - v), std::max(16, std::abs(v) / 16)) << v;
  }
}

TEST(G711, MuLaw) {
  EXPECT_EQ(ulaw_decode(0xFF), 0);
  EXPECT_EQ(ulaw_decode(0x80), 32124);
  EXPECT_EQ(ulaw_decode(0x00), -32124);
  // Inverted, 0xFE is 1, which gives (2 + 33) * 4 - 132 = 8.
  EXPECT_EQ(ulaw_decode(0xFE), 8);
  EXPECT_EQ(ulaw_decode(0x7E), -8);
}

std::optional<WaveLayout> layout_of(const std::vector<std::uint8_t>& bytes) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  return read_wave_layout(in);
}

TEST(WaveHeader, FindsFormatAndDataPastOtherChunks) {
  const std::vector<std::uint8_t> audio{1, 2, 3, 4};
  struct Case {
    const char* what;
    std::vector<Chunk> chunks;
    // Counted from the start of the file. The plain case has 12 bytes of RIFF and WAVE, 8 + 16 of
    // fmt and 8 of data header, which makes 44. A LIST of 3 bytes takes 8 + 3 + 1 for padding, so
    // the data moves to 56.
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
           // A fmt chunk of 18 bytes ends with the length of an extension, here zero.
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
    EXPECT_EQ(layout->data_size, audio.size()) << c.what;
  }
}

TEST(WaveHeader, RefusesFilesWithoutFormatOrData) {
  const std::vector<std::uint8_t> audio{1, 2};
  EXPECT_FALSE(layout_of(riff({{"fmt ", fmt_body(1, 1, 8000, 16)}})));
  // The format must come before the data, so the same two chunks in reverse order are refused.
  EXPECT_FALSE(layout_of(riff({{"data", audio}, {"fmt ", fmt_body(1, 1, 8000, 16)}})));
  EXPECT_FALSE(layout_of(riff({{"fmt ", {1, 0}}, {"data", audio}})));  // short fmt
  auto not_riff = riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", audio}});
  not_riff[0] = 'X';
  EXPECT_FALSE(layout_of(not_riff));
  EXPECT_FALSE(layout_of({}));
}

TEST(WaveHeader, DataSizeIsCutToTheFile) {
  auto bytes = riff({{"fmt ", fmt_body(6, 1, 8000, 8)}, {"data", {1, 2, 3, 4}}});
  // The data size sits at byte 40, after 12 + 24 + 4 bytes. These two bytes make it claim 65535.
  bytes[40] = 0xff;  // the data size claims far more than the file holds
  bytes[41] = 0xff;
  auto layout = layout_of(bytes);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->data_size, 4u);
}

TEST(WaveHeader, ALawHeaderLayout) {
  const auto h = alaw_wave_header(8000);
  auto u32 = [&](std::size_t at) {
    return std::to_integer<std::uint32_t>(h[at]) | std::to_integer<std::uint32_t>(h[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(h[at + 2]) << 16 |
           std::to_integer<std::uint32_t>(h[at + 3]) << 24;
  };
  // The file will be 58 + 8000 bytes, less the 8 that the RIFF size leaves out.
  EXPECT_EQ(u32(4), 8050u);
  EXPECT_EQ(u32(16), 18u);
  // The format tag fills the low half of these four bytes, and the channel count the upper half.
  EXPECT_EQ(u32(20) & 0xffff, 6u);
  EXPECT_EQ(u32(46), 8000u);
  EXPECT_EQ(u32(54), 8000u);
  std::vector<std::uint8_t> bytes;
  for (std::byte b : h)
    bytes.push_back(std::to_integer<std::uint8_t>(b));
  // Adds the announced audio, because the reader cuts the data size to what the file holds.
  bytes.resize(58 + 8000);
  auto layout = layout_of(bytes);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->data_offset, 58u);
  EXPECT_EQ(layout->data_size, 8000u);
}

}  // namespace
}  // namespace kelvane::dalvero
