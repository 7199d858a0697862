/*
 * Tests how read_wave_chunks finds the format and the audio in a RIFF file. Images are built in
 * memory with riff and fmt_body, sometimes altered byte by byte, and passed through walk. The
 * tests then compare the error, or the data offset and size, with values worked out from the chunk
 * sizes. A chunk takes 8 bytes of head plus its body, and an odd body is followed by a pad byte.
 */
#include "codec/wave_chunks.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/byte_source.h"
#include "wave_test_files.h"

namespace kelvane::codec {
namespace {

using kelvane::testing::Chunk;
using kelvane::testing::fmt_body;
using kelvane::testing::riff;

WaveError walk(const std::vector<std::uint8_t>& bytes, WaveChunks* chunks) {
  auto source = make_span_source(bytes);
  return read_wave_chunks(*source, chunks);
}

// Turns each error into nullopt, for tests that only ask whether the file was accepted. Where the
// kind of error matters, call walk instead.
std::optional<WaveChunks> layout_of(const std::vector<std::uint8_t>& bytes) {
  WaveChunks chunks;
  if (walk(bytes, &chunks) != WaveError::kOk) return std::nullopt;
  return chunks;
}

TEST(WaveChunks, FindsFormatAndDataPastOtherChunks) {
  // A plain file has its audio at 12 + 24 + 8 = 44. A LIST of 4 bytes adds 12, and so does one of
  // 3 bytes with its pad, giving 56 for both. The longer fmt adds 2 and fact adds 12, giving 58.
  const std::vector<std::uint8_t> audio{1, 2, 3, 4};
  struct Case {
    const char* what;
    std::vector<Chunk> chunks;
    std::uint64_t offset;
  } cases[] = {
      {"plain", {{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", audio}}, 44},
      {"LIST before data",
       {{"fmt ", fmt_body(1, 1, 8000, 16)}, {"LIST", {'I', 'N', 'F', 'O'}}, {"data", audio}},
       56},
      {"odd LIST before fmt",
       {{"LIST", {1, 2, 3}}, {"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", audio}},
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
    EXPECT_EQ(layout->data_bytes, audio.size()) << c.what;
  }
}

TEST(WaveChunks, RefusesFilesWithoutFormatOrData) {
  const std::vector<std::uint8_t> audio{1, 2};
  EXPECT_FALSE(layout_of(riff({{"fmt ", fmt_body(1, 1, 8000, 16)}})));
  // The data chunk comes first here, and a fmt chunk that follows it does not help.
  EXPECT_FALSE(layout_of(riff({{"data", audio}, {"fmt ", fmt_body(1, 1, 8000, 16)}})));
  EXPECT_FALSE(layout_of(riff({{"fmt ", {1, 0}}, {"data", audio}})));  // short fmt
  auto not_riff = riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", audio}});
  not_riff[0] = 'X';
  EXPECT_FALSE(layout_of(not_riff));
  EXPECT_FALSE(layout_of({}));
}

TEST(WaveChunks, DataSizeIsCutToTheFile) {
  auto bytes = riff({{"fmt ", fmt_body(6, 1, 8000, 8)}, {"data", {1, 2, 3, 4}}});
  // The data chunk starts at 36, so its size is in bytes 40 to 43. Setting the low two makes it
  // 65535, while 4 bytes follow.
  bytes[40] = 0xff;  // the data size claims far more than the file holds
  bytes[41] = 0xff;
  auto layout = layout_of(bytes);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->data_bytes, 4u);
}

// Chunk names are four-character codes that match byte for byte: real wave
// files spell them "RIFF", "WAVE", "fmt " and "data", and a name in another
// case is some other chunk. A "fmt " chunk too short for its 16 fixed bytes
// is malformed even when a whole one follows.
struct NameRule {
  const char* name;
  std::vector<std::uint8_t> bytes;
  WaveError error;
  std::uint64_t data_offset;  // when kOk
};

void PrintTo(const NameRule& rule, std::ostream* os) {
  *os << rule.name;
}

// The array type takes a literal of exactly four characters plus the terminator, which is not
// copied. at + 4 must not pass the end of bytes.
std::vector<std::uint8_t> with_head(std::vector<std::uint8_t> bytes, std::size_t at,
                                    const char (&name)[5]) {
  std::copy(name, name + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

std::vector<NameRule> name_rules() {
  const std::vector<std::uint8_t> audio{1, 2, 3, 4};
  const auto fmt = fmt_body(1, 1, 8000, 16);
  const auto plain = riff({{"fmt ", fmt}, {"data", audio}});
  // A wrong name at offset 0 or 8 means the file is no wave file at all, hence kNotSound; a wrong
  // chunk name only makes that chunk missing, hence kMalformed. The skipped "Data" chunk takes 8 +
  // 2 bytes and moves the audio from 44 to 54.
  return {
      {"exact_names", plain, WaveError::kOk, 44},
      {"lower_case_riff", with_head(plain, 0, "riff"), WaveError::kNotSound, 0},
      {"lower_case_wave", with_head(plain, 8, "wave"), WaveError::kNotSound, 0},
      {"upper_case_DATA_only", riff({{"fmt ", fmt}, {"DATA", audio}}), WaveError::kMalformed, 0},
      {"upper_case_FMT_only", riff({{"FMT ", fmt}, {"data", audio}}), WaveError::kMalformed, 0},
      {"Data_is_skipped_before_data", riff({{"fmt ", fmt}, {"Data", {9, 9}}, {"data", audio}}),
       WaveError::kOk, 54},
      {"short_fmt_then_whole_fmt", riff({{"fmt ", {1, 0, 1, 0}}, {"fmt ", fmt}, {"data", audio}}),
       WaveError::kMalformed, 0},
  };
}

class WaveChunkNames : public ::testing::TestWithParam<NameRule> {};

TEST_P(WaveChunkNames, MatchExactly) {
  const NameRule& rule = GetParam();
  WaveChunks chunks;
  // Stops the test on a wrong result, because chunks is worth comparing only after the expected
  // kOk.
  ASSERT_EQ(walk(rule.bytes, &chunks), rule.error);
  if (rule.error == WaveError::kOk) {
    EXPECT_EQ(chunks.data_offset, rule.data_offset);
    EXPECT_EQ(chunks.data_bytes, 4u);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, WaveChunkNames, ::testing::ValuesIn(name_rules()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::codec
