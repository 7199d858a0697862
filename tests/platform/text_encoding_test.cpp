/*
 * Runs tables of byte strings through the UTF-8 check, the GB18030 conversion and the cutting by
 * characters. Some literals are split in two because a hex escape would otherwise swallow a
 * following letter such as "a".
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace kelvane::platform {
namespace {

TEST(TextEncodingTest, RecognisesWellFormedUtf8Only) {
  const std::pair<std::string_view, bool> cases[] = {
      {"plain", true},
      {"销售部 €", true},
      {"\xF0\x9F\x93\x9E", true},   // U+1F4DE
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE9\x94", false},          // cut off
      {"\xCF\xDF\xC2\xB7", false},  // GB18030 text
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(std::string(text));
  }
}

TEST(TextEncodingTest, ConvertsGb18030AndMarksWhatItCannotRead) {
  EXPECT_EQ(gb18030_to_utf8("\xCF\xDF\xC2\xB7 ok"), "线路 ok");
  // 0xFF starts no GB18030 character; it becomes U+FFFD, and the "a" behind it survives.
  EXPECT_EQ(gb18030_to_utf8("\xCF\xDF\xFF"
                            "a"),
            "线\xEF\xBF\xBD"
            "a");
  // Text that is already valid UTF-8 passes unchanged; other bytes are read as GB18030.
  EXPECT_EQ(text_to_utf8("线路"), "线路");
  EXPECT_EQ(text_to_utf8("\xCF\xDF\xC2\xB7"), "线路");
}

TEST(TextEncodingTest, CutsByCharactersNeverInsideOne) {
  // The limit counts characters, not bytes: "a销b" cut to 2 keeps four bytes. A stray byte such as
  // 0xFF counts as one character.
  const std::tuple<std::string_view, std::size_t, std::string_view> cases[] = {
      {"abcdef", 3, "abc"},
      {"销售部门", 2, "销售"},
      {"a销b", 2, "a销"},
      {"ab", 5, "ab"},
      {"销", 0, ""},
      {"\xF0\x9F\x93\x9E"
       "x",
       1, "\xF0\x9F\x93\x9E"},
      {"\xFF销", 1, "\xFF"},
  };
  for (const auto& [text, max, expected] : cases) {
    EXPECT_EQ(utf8_truncate(text, max), expected) << text << " " << max;
  }
  EXPECT_EQ(utf8_length("销售 ab"), 5u);
}

}  // namespace
}  // namespace kelvane::platform
