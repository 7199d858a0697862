/*
 * Feeds caller-ID messages to the FSK and Japanese decoders and checks the result code and the
 * number they extract. The messages come from recorded fixtures, from the simulator's encoder or
 * from bytes written by hand, where a malformed message is needed. A CidWork carries collected
 * bytes from one call to the next, so independent cases each take a new one, while the tests of
 * split messages reuse one on purpose. The small helpers for checksums, bounded texts and leading
 * zeros are tested directly.
 */
#include "link/caller_id.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/caller_id.h"
#include "hex_fixture.h"

namespace kelvane::tavolink {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller-ID bytes of a box's command-6 record: param bytes from offset 16.
Bytes cid_bytes_of_fixture(const std::string& name) {
  const Bytes record = boxsim::testing::read_fixture(name);
  EXPECT_EQ(record.size(), 168u);
  // The length is little-endian, low byte at offset 8; bytes 0x20 0x00 give 32. The shift binds
  // tighter than the |, so no parentheses are needed.
  const int count = record[8] | record[9] << 8;
  return Bytes(record.begin() + 16, record.begin() + 16 + count);
}

Bytes fsk(const std::string& number, boxsim::FskFormat format, const std::string& name = {},
          bool bad_checksum = false) {
  boxsim::FskCallerId cid;
  cid.number = number;
  cid.format = format;
  cid.name = name;
  cid.bad_checksum = bad_checksum;
  return boxsim::encode_fsk(cid);
}

// A hand-made message with the checksum that makes its sum 256.
Bytes with_checksum(Bytes message) {
  unsigned sum = 0;
  for (const std::uint8_t b : message)
    sum += b;
  // For 0x80 0x03 0x07 0x01 'A' the sum is 204, so 52 is appended. A sum that is already a
  // multiple of 256 gives 256, which the cast turns into 0.
  message.push_back(static_cast<std::uint8_t>(256 - sum % 256));
  return message;
}

struct FskCase {
  const char* what;
  Bytes bytes;
  int result;
  // Null means the number is not compared in the loop; an empty string means the decoder must
  // leave no number.
  const char* number;
};

TEST(TavoCallerId, FskMessagesDecodeToTheirNumbers) {
  using boxsim::FskFormat;
  // None of these bytes is a message type the decoder accepts (0x04 or 0x80), so it has to skip
  // them to find the start.
  Bytes noisy = {0x55, 0x00, 0xff};
  const Bytes single = fsk("5551234", FskFormat::kSingle);
  noisy.insert(noisy.end(), single.begin(), single.end());
  Bytes long_number = fsk(std::string(70, '7'), FskFormat::kMultiple);

  // A message with a good checksum but no number gives kCidNone, not kCidBadChecksum. In the
  // single message without digits, the length 8 is used up by the eight characters that come
  // before a number.
  const std::vector<FskCase> cases = {
      {"single fixture", cid_bytes_of_fixture("box_cid_fsk_single.hex"), kCidFound, "5551234"},
      {"multiple fixture", cid_bytes_of_fixture("box_cid_fsk_multiple.hex"), kCidFound, nullptr},
      {"multiple with a name after the number", fsk("0612345678", FskFormat::kMultiple, "ANNA"),
       kCidFound, "0612345678"},
      {"noise before the message type", noisy, kCidFound, "5551234"},
      {"number cut to 63 characters", long_number, kCidFound, nullptr},
      {"bad checksum", fsk("5551234", FskFormat::kSingle, {}, true), kCidBadChecksum, ""},
      {"single without digits", with_checksum({0x04, 0x08, '0', '1', '0', '1', '1', '2', '0', '0'}),
       kCidNone, ""},
      {"multiple without a calling number", with_checksum({0x80, 0x03, 0x07, 0x01, 'A'}), kCidNone,
       ""},
      {"another message type", with_checksum({0x05, 0x02, '1', '2'}), kCidNone, ""},
      {"noise only", {0x11, 0x22}, kCidNone, ""},
      {"nothing", {}, kCidNone, ""},
  };
  for (const FskCase& c : cases) {
    SCOPED_TRACE(c.what);
    CidWork work;
    EXPECT_EQ(parse_fsk_cid(work, c.bytes), c.result);
    if (c.number != nullptr) {
      EXPECT_EQ(work.caller.view(), c.number);
    }
  }
  // The multiple fixture and the long number, checked by what they hold.
  CidWork work;
  ASSERT_EQ(parse_fsk_cid(work, cid_bytes_of_fixture("box_cid_fsk_multiple.hex")), kCidFound);
  EXPECT_FALSE(work.caller.empty());
  // An empty text would pass this digit check too, hence the separate check before it.
  EXPECT_EQ(work.caller.view().find_first_not_of("0123456789"), std::string_view::npos);
  CidWork cut;
  ASSERT_EQ(parse_fsk_cid(cut, long_number), kCidFound);
  EXPECT_EQ(cut.caller.view(), std::string(63, '7'));
}

TEST(TavoCallerId, FskMessageInPartsCompletesOnceWhole) {
  const Bytes message = fsk("0123456789", boxsim::FskFormat::kSingle);
  CidWork work;
  // An incomplete FSK message reports kCidBadChecksum, so that code can also mean "not yet whole".
  // The five bytes stay in `work`, and the next call passes only the rest.
  EXPECT_EQ(parse_fsk_cid(work, std::span(message).first(5)), kCidBadChecksum);
  EXPECT_EQ(parse_fsk_cid(work, std::span(message).subspan(5)), kCidFound);
  EXPECT_EQ(work.caller.view(), "0123456789");
  work.reset(0);
  EXPECT_EQ(work.collected_count, 0u);
  EXPECT_TRUE(work.caller.empty());
}

TEST(TavoCallerId, ChecksumTotalsOf256And128AreGood) {
  // type 0x04, length 1, one byte: sum 0x05 + 0x01 = 6
  EXPECT_EQ(fsk_cid_checksum(Bytes{0x04, 0x01, 0x01, 250}), 0);  // 256
  EXPECT_EQ(fsk_cid_checksum(Bytes{0x04, 0x01, 0x01, 122}), 0);  // 128
  EXPECT_EQ(fsk_cid_checksum(Bytes{0x04, 0x01, 0x01, 251}), 1);
  // The length byte announces 128 bytes and only one follows, so no checksum can be judged yet.
  EXPECT_EQ(fsk_cid_checksum(Bytes{0x80, 0x80, 0x00}), -1);  // incomplete
  EXPECT_EQ(fsk_cid_checksum(Bytes{0x00, 0x00, 0x00}), 1);   // a total of 0 fails
}

TEST(TavoCallerId, JapaneseFormatDecodes) {
  // 0x90, header 01 07 10 02 40, length, parameter 02 with its length, number
  auto message = [](bool parity, bool doubled_dle) {
    Bytes m = {0x90, 0x01, 0x07, 0x10, 0x02, 0x40};
    // A length of 0x10 is sent as a doubled DLE.
    const std::string number = doubled_dle ? "03123456789012" : "0312345678";
    // The length covers the parameter's two leading bytes and the number: 10 digits give 12, and
    // 14 digits give 16, which is 0x10 and therefore needs the doubling.
    m.push_back(static_cast<std::uint8_t>(number.size() + 2));
    if (doubled_dle) m.push_back(0x10);
    m.push_back(0x02);
    m.push_back(static_cast<std::uint8_t>(number.size()));
    m.insert(m.end(), number.begin(), number.end());
    m.push_back(0x10);
    m.push_back(0x03);
    if (parity) {
      // Starts at 1 because 0x90 already has its top bit set. The bit is set on every later byte
      // whatever its parity, so the decoder must mask it: '0' arrives as 0xb0.
      for (std::size_t i = 1; i < m.size(); ++i)
        m[i] |= 0x80;
    }
    return m;
  };
  for (const bool parity : {false, true}) {
    for (const bool dle : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "parity " << parity << " dle " << dle);
      CidWork work;
      Bytes bytes = {0x33, 0x44};  // before the start byte
      const Bytes m = message(parity, dle);
      bytes.insert(bytes.end(), m.begin(), m.end());
      EXPECT_EQ(parse_jp_cid(work, bytes), kCidFound);
      EXPECT_EQ(work.caller.view(), dle ? "03123456789012" : "0312345678");
    }
  }
  // A wrong second byte restarts the collection; a short message waits.
  CidWork work;
  EXPECT_EQ(parse_jp_cid(work, Bytes{0x90, 0x05}), kCidNone);
  EXPECT_EQ(work.collected_count, 0u);
  const Bytes m = message(false, false);
  // Nine bytes end just before the first digit. Unlike the FSK decoder, this one answers kCidNone
  // while it waits. The same `work` is used after the restart above, so the rejected bytes must
  // have left nothing behind.
  EXPECT_EQ(parse_jp_cid(work, std::span(m).first(9)), kCidNone);
  EXPECT_EQ(parse_jp_cid(work, std::span(m).subspan(9)), kCidFound);
}

TEST(TavoCallerId, TextsAreCutWithoutSplittingACharacter) {
  FixedText<4> text;
  text.assign("12\xc3\xa9");  // "12" and a two-byte character: only 3 bytes fit
  EXPECT_EQ(text.view(), "12");
  text.assign("abcdef");
  EXPECT_EQ(text.view(), "abc");
}

TEST(TavoCallerId, LeadingZerosGoOnlyAfterThreeOfThem) {
  // Zeros are cut only when at least three lead and something follows them, and then all leading
  // zeros go: "0001" gives "1" and "0000" gives an empty text, but "000" stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"00012", "12"},  {"00001", "1"},     {"0001", "1"}, {"000", "000"},
      {"0012", "0012"}, {"12000", "12000"}, {"0000", ""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(strip_leading_zeros(in), out) << in;
}

}  // namespace
}  // namespace kelvane::tavolink
