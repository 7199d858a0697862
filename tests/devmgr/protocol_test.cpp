/*
 * Checks the discovery datagrams in both directions. Requests are encoded and compared byte for
 * byte with fixture files; answers are loaded from fixtures, altered at fixed offsets and given to
 * parse_reply, whose optional variant separates ignored datagrams from search answers and
 * set-address answers. The offsets written here rest on one layout, with the kind in byte 4 and
 * text fields from byte 24 on, so a change of layout means changing them too. The tests share no
 * state and can run in any order. The last one covers dotted address text and its error messages.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../boxsim/hex_fixture.h"
#include "devmgr/discovery_protocol.h"

namespace kelvane::devmgr {
namespace {

using boxsim::testing::read_fixture;

// The span borrows the vector's storage, so it is valid only while the vector lives and is not
// resized.
std::span<const std::byte> as_span(const std::vector<std::uint8_t>& bytes) {
  return std::as_bytes(std::span(bytes));
}

// Gives the encoder's bytes the element type of the fixtures, so that EXPECT_EQ can compare both
// as vectors, length included.
template <std::size_t N>
std::vector<std::uint8_t> to_vector(const std::array<std::byte, N>& bytes) {
  std::vector<std::uint8_t> out;
  for (const std::byte b : bytes)
    out.push_back(std::to_integer<std::uint8_t>(b));
  return out;
}

TEST(DiscoveryProtocol, SearchMatchesTheWire) {
  EXPECT_EQ(to_vector(encode_search(42)), read_fixture("discovery_search.hex"));
}

TEST(DiscoveryProtocol, SearchAnswerFieldsWithoutTerminatingNul) {
  const auto reply = parse_reply(as_span(read_fixture("discovery_search_answer.hex")));
  // This must be an ASSERT: the next line dereferences the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(reply);
  const auto* answer = std::get_if<SearchAnswer>(&*reply);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->search_number, 42);
  EXPECT_EQ(address_text(answer->address), "192.168.1.100");
  EXPECT_EQ(address_text(answer->mask), "255.255.255.0");
  EXPECT_EQ(address_text(answer->gateway), "192.168.1.1");
  EXPECT_EQ(mac_text(answer->mac), "00-1a-2b-3c-4d-5e");
  // Both text fields fill their whole width: read by length, nothing beyond.
  EXPECT_EQ(answer->serial, "BX8A000000000001");
  EXPECT_EQ(answer->firmware, "V2.1.0");
  EXPECT_EQ(line_count(answer->serial), 8);
}

// The size is applied before the patch, so a patch offset must be below size. As offset 0 stands
// for no change, this table cannot alter the first byte.
struct DatagramCase {
  const char* name;
  std::size_t size;   // the answer fixture cut or padded to this length
  std::size_t patch;  // offset of a changed byte (0: none)
  std::uint8_t value;
  enum { kIgnored, kSearch, kResult } expect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DatagramCase.
void PrintTo(const DatagramCase& c, std::ostream* os) {
  *os << c.name;
}

class DatagramTable : public ::testing::TestWithParam<DatagramCase> {};

// Every case starts from the same search answer. For "kind2" the length stays 64 and byte 4
// becomes 2, so the same bytes must now parse as a set-address answer. "short63" loses the last
// byte and "long65" gains a zero; both must be ignored, as the length has to match exactly.
TEST_P(DatagramTable, Parse) {
  const DatagramCase& c = GetParam();
  auto bytes = read_fixture("discovery_search_answer.hex");
  bytes.resize(c.size, 0);
  if (c.patch != 0) bytes[c.patch] = c.value;
  const auto reply = parse_reply(as_span(bytes));
  switch (c.expect) {
    case DatagramCase::kIgnored:
      EXPECT_FALSE(reply);
      break;
    case DatagramCase::kSearch:
      ASSERT_TRUE(reply);
      EXPECT_TRUE(std::holds_alternative<SearchAnswer>(*reply));
      break;
    case DatagramCase::kResult:
      ASSERT_TRUE(reply);
      // std::get throws on the wrong alternative, so the kind is asserted before the result is
      // read.
      ASSERT_TRUE(std::holds_alternative<SetAddressAnswer>(*reply));
      // Byte 6 carries the result; a kind-2 answer built from the fixture has 0xc0 there.
      EXPECT_EQ(std::get<SetAddressAnswer>(*reply).result, bytes[6]);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DatagramTable,
    ::testing::Values(DatagramCase{"exact", 64, 0, 0, DatagramCase::kSearch},
                      DatagramCase{"short63", 63, 0, 0, DatagramCase::kIgnored},
                      DatagramCase{"long65", 65, 0, 0, DatagramCase::kIgnored},
                      DatagramCase{"empty", 0, 0, 0, DatagramCase::kIgnored},
                      DatagramCase{"magic98", 64, 3, 0x98, DatagramCase::kIgnored},
                      DatagramCase{"magicSecondByte", 64, 1, 0x12, DatagramCase::kIgnored},
                      DatagramCase{"kind0", 64, 4, 0, DatagramCase::kIgnored},
                      DatagramCase{"kind2", 64, 4, 2, DatagramCase::kResult},
                      DatagramCase{"kind3", 64, 4, 3, DatagramCase::kIgnored}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiscoveryProtocol, SetAddressResults) {
  auto bytes = read_fixture("discovery_set_address_done.hex");
  // The 9 is spelled as std::uint8_t because a braced list in a range-for needs one common type.
  // Whatever the byte holds, the parser must hand it on unchanged.
  for (const std::uint8_t result :
       {kSetAddressDone, kSetAddressNoSuchUser, kSetAddressWrongPassword, std::uint8_t{9}}) {
    bytes[6] = result;
    const auto reply = parse_reply(as_span(bytes));
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::get<SetAddressAnswer>(*reply).result, result);
  }
}

TEST(DiscoveryProtocol, ShortTextFieldsEndAtTheirNul) {
  auto bytes = read_fixture("discovery_search_answer.hex");
  // Clears 22 bytes: the serial in 24 to 39 and the firmware in 40 to 45. Otherwise the fixture's
  // old characters would follow the new ones, with no NUL to end the text.
  std::fill(bytes.begin() + 24, bytes.begin() + 46, 0);
  bytes[24] = 'A';
  bytes[25] = 'B';
  bytes[40] = 'V';
  const auto answer = std::get<SearchAnswer>(*parse_reply(as_span(bytes)));
  EXPECT_EQ(answer.serial, "AB");
  EXPECT_EQ(answer.firmware, "V");
  EXPECT_EQ(line_count(answer.serial), std::nullopt);
  EXPECT_EQ(line_count("BXA0"), std::nullopt);
  EXPECT_EQ(line_count("BX0"), 0);
}

TEST(DiscoveryProtocol, SetAddressMatchesTheWire) {
  SetAddressRequest request;
  request.user = "velko";
  request.password = "velko";
  request.address = {10, 1, 2, 3};
  request.mask = {255, 255, 0, 0};
  request.gateway = {10, 1, 0, 1};
  request.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  // The whole datagram is compared, so the bytes behind a short text count as well.
  EXPECT_EQ(to_vector(encode_set_address(request)), read_fixture("discovery_set_address.hex"));
}

// Each login field is 16 bytes wide, the user from byte 0 and the password from byte 16, with at
// most 15 bytes of text. Twenty letters are cut to bytes 0 to 14 and byte 15 stays zero; the
// 15-letter password fits whole in bytes 16 to 30.
TEST(DiscoveryProtocol, LoginFieldsKeepTheirTerminatingZero) {
  SetAddressRequest request;
  request.user = std::string(20, 'u');   // cut to 15
  request.password = "abcdefghijklmno";  // exactly 15
  auto bytes = to_vector(encode_set_address(request));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), std::string(15, 'u'));
  EXPECT_EQ(bytes[15], 0);
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 31), request.password);
  EXPECT_EQ(bytes[31], 0);

  // 14 ASCII bytes and a two-byte character: the character goes whole.
  request.password = std::string(14, 'p') + "\xc3\xa9";
  // The password is now 16 bytes long, one too many. A plain cut at 15 would leave 0xc3, half a
  // character, in byte 30; that byte must be zero instead.
  bytes = to_vector(encode_set_address(request));
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 31), std::string(14, 'p') + '\0');
}

TEST(DiscoveryProtocol, DottedAddresses) {
  struct Case {
    const char* text;
    const char* error_part;  // nullptr: converts
    Ipv4Bytes bytes;
  };
  // Rows that fail leave bytes empty, since only their error text is checked. The long run of
  // nines exceeds a signed 64-bit integer and must still be reported as above 255, not wrap round.
  // A trailing dot makes an empty part, not a missing one.
  const Case cases[] = {
      {"192.168.1.20", nullptr, {192, 168, 1, 20}},
      {"0.0.0.0", nullptr, {0, 0, 0, 0}},
      {"255.255.255.255", nullptr, {255, 255, 255, 255}},
      {"010.001.2.3", nullptr, {10, 1, 2, 3}},  // decimal, never octal
      {"192.168.1.300", "300 is above 255", {}},
      {"1.2.3.99999999999999999999", "above 255", {}},
      {"10.0.0", "fewer than four parts", {}},
      {"10.0.0.", "empty part", {}},
      {"10..0.1", "empty part", {}},
      {"", "empty part", {}},
      {"1.2.3.4.5", "more than four parts", {}},
      {"1.2.x.4", "\"x\" is not a number", {}},
      {"1.2.-3.4", "not a number", {}},
  };
  for (const Case& c : cases) {
    // All rows fail on the same source lines, so the trace shows which input was at work.
    SCOPED_TRACE(c.text);
    const DottedAddress parsed = parse_dotted_address(c.text);
    if (c.error_part == nullptr) {
      EXPECT_TRUE(parsed.ok()) << parsed.error;
      EXPECT_EQ(parsed.bytes, c.bytes);
    } else {
      EXPECT_FALSE(parsed.ok());
      EXPECT_NE(parsed.error.find(c.error_part), std::string::npos) << parsed.error;
    }
  }
}

}  // namespace
}  // namespace kelvane::devmgr
