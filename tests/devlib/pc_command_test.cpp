/*
 * Pins the byte layout of the commands and large messages built for a box, and the checks made
 * before a command is queued. The layout tests call a builder directly and compare its result with
 * bytes written out by hand: hex and golden make the expected vector, and bytes_of brings the
 * built command into the same type. Large messages are read field by field through at and text_at.
 * The queue tests go through BoxCommands instead and judge the outcome by return codes, ring
 * counts, commands taken from a ring and the log.
 */
#include "commands/pc_command.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/lib_logger.h"
#include "base/tables.h"
#include "commands/box_commands.h"
#include "commands/command_rings.h"
#include "commands/command_sender.h"
#include "temp_dir.h"

namespace kelvane::tavolink {
namespace {

using testing_support::read_logs;
using testing_support::TempDir;

// Reads two hex digits at a time, so spaces may stand only between whole pairs. An odd digit left
// at the end is dropped without an error, and std::stoi throws if a pair does not start with a hex
// digit.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// The 48 bytes: the 16 header bytes in hex, then the data area, zero-padded.
std::vector<std::uint8_t> golden(std::string_view header, std::string_view data = {}) {
  std::vector<std::uint8_t> bytes = hex(header);
  // Data that contains zero bytes must arrive as a sized view (the sv literals below), because a
  // plain literal ends at its first zero byte.
  bytes.insert(bytes.end(), data.begin(), data.end());
  // Fills up to 48 bytes, but would also cut longer data, so expected data must stay within 32
  // bytes after a full header.
  bytes.resize(48, 0);
  return bytes;
}

std::vector<std::uint8_t> bytes_of(const pc_command& cmd) {
  std::vector<std::uint8_t> out;
  for (std::byte b : cmd.bytes)
    out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

struct GoldenCase {
  const char* name;
  pc_command command;
  std::vector<std::uint8_t> bytes;
};

TEST(TavoPcCommand, GoldenBytes) {
  const std::string forty(40, 'n');
  // Distinct digits show where a number is cut, not just that it is: dial keeps the first 30 and
  // make call the first 24.
  const std::string digits40 = "0123456789012345678901234567890123456789";
  // The message is longer than the 31 bytes that are kept. The expected text therefore ends at the
  // E of the second alphabet (26 + 5), and the second parameter carries the cut length, 0x1f.
  std::vector<std::byte> message(40);
  for (int i = 0; i < 40; ++i)
    message[i] = static_cast<std::byte>('A' + i % 26);
  using namespace std::string_view_literals;

  // After four fixed bytes come the command code, the channel or 0, two zero bytes and two 32-bit
  // parameters, lowest byte first: 8001 is 0x1f41 and reads 411f0000. A heartbeat has the channel
  // count in data byte 3, then one byte for each pair of channels, the even one in the high half
  // and the odd one in the low half. Mask 0b10110 sets channels 1, 2 and 4, which gives 01 10 10.
  // Mask bits past the count are ignored, and a count of 40 is sent as 32.
  const GoldenCase cases[] = {
      {"stream on", build_stream_on(5, 8001), golden("78563412 02 05 0000 411f0000 00000000")},
      {"stream off", build_stream_off(31, 8002), golden("78563412 03 1f 0000 421f0000 00000000")},
      {"heartbeat", build_heartbeat(5, 0b10110, 3723),
       golden("78563412 06 00 0000 01000000 8b0e0000", "\x01\x00\x00\x05\x01\x10\x10"sv)},
      {"heartbeat two channels", build_heartbeat(2, 0xFFFFFFFF, 0),
       golden("78563412 06 00 0000 01000000 00000000", "\x01\x00\x00\x02\x11"sv)},
      {"heartbeat capped at 32", build_heartbeat(40, 0x80000001, 86399),
       golden(
           "78563412 06 00 0000 01000000 7f510100",
           "\x01\x00\x00\x20\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01"sv)},
      {"status request", build_status_request(), golden("78563412 07 00 0000 00000000 00000000")},
      {"login", build_login(5, 30000, "admin", "secret-password-long"),
       golden("78563412 08 05 0000 f4010000 30750000",
              "admin\0\0\0\0\0\0\0\0\0\0\0secret-password"sv)},
      {"logout", build_logout(), golden("78563412 09 00 0000 00000000 00000000")},
      {"local port", build_local_port(8001), golden("78563412 01 00 0000 411f0000 00000000")},
      {"client message", build_client_message(3, 100, message),
       golden("78563412 10 03 0000 64000000 1f000000", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE")},
      {"web page on", build_web_page(true), golden("78563412 11 00 0000 01000000 00000000")},
      {"web page off", build_web_page(false), golden("78563412 11 00 0000 00000000 00000000")},
      {"channel notify", build_channel_notify(7), golden("78563412 12 07 0000 00000000 00000000")},
      {"line name", build_channel_param(2, 1, 3, forty),
       golden("78563412 13 02 0000 01000000 03000000", std::string(31, 'n'))},
      {"agent name", build_channel_param(2, 2, 3, "Ann"),
       golden("78563412 13 02 0000 02000000 03000000", "Ann")},
      {"channel number", build_channel_param(2, 3, 9, "ignored"),
       golden("78563412 13 02 0000 03000000 09000000")},
      {"apply", build_channel_param(2, 4, 3, "ignored"),
       golden("78563412 13 02 0000 04000000 03000000")},
      {"play start", build_play_start(1, 0x01020304),
       golden("78563412 14 01 0000 04030201 00000000")},
      {"play stop", build_play_stop(1), golden("78563412 15 01 0000 00000000 00000000")},
      {"stop speaking", build_stop_speaking(6), golden("78563412 16 06 0000 00000000 00000000")},
      {"talk start", build_mic_talk_start(4, 77), golden("78563412 17 04 0000 4d000000 00000000")},
      {"talk stop", build_mic_talk_stop(4, -1), golden("78563412 18 04 0000 ffffffff 00000000")},
      {"connect", build_connect_channels(0, 3, 9), golden("78563412 19 00 0000 03000000 09000000")},
      {"disconnect", build_disconnect_routed(0), golden("78563412 1a 00 0000 00000000 00000000")},
      {"dial", build_dial(2, digits40),
       golden("78563412 1b 02 0000 00000000 00000000", digits40.substr(0, 30))},
      {"answer", build_answer(2), golden("78563412 1f 02 0000 00000000 00000000")},
      {"drop", build_drop_call(2, 8001), golden("78563412 20 02 0000 411f0000 00000000")},
      {"make call", build_make_call(2, digits40),
       golden("78563412 21 02 0000 00000000 00000000", digits40.substr(0, 24))},
      {"third party", build_add_third_party(2, "555"),
       golden("78563412 22 02 0000 00000000 00000000", "555")},
      {"query sms", build_query_sms(3), golden("78563412 29 03 0000 00000000 00000000")},
      {"read sms", build_read_sms(3, 17), golden("78563412 2a 03 0000 11000000 00000000")},
      {"delete sms", build_delete_sms(3, 260), golden("78563412 2b 03 0000 04010000 00000000")},
      {"large-data address", build_largedata_address("192.168.100.200", 8101),
       golden("78563412 2c 00 0000 a51f0000 00000000", "192.168.100.200")},
      {"note answer", build_note_answer(4, true, "1" + digits40),
       golden("78563412 2d 04 0000 01000000 00000000", ("1" + digits40).substr(0, 30))},
      {"note refused", build_note_answer(4, false, ""),
       golden("78563412 2d 04 0000 00000000 00000000")},
  };
  for (const GoldenCase& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name tells
    // which row failed.
    EXPECT_EQ(bytes_of(c.command), c.bytes) << c.name;
  }
}

TEST(TavoPcCommand, TextCutsNeverSplitACharacter) {
  // 16 two-byte characters: only 15 whole ones fit the 31 bytes of a name.
  std::string name;
  for (int i = 0; i < 16; ++i)
    name += "\xC3\xA9";
  const pc_command cmd = build_channel_param(0, 1, 1, name);
  const auto bytes = bytes_of(cmd);
  // The name is 32 bytes long, so a plain cut at 31 would leave the first half of the last
  // character. The builder has to go back to 30, and the two bytes after that stay zero.
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 46), name.substr(0, 30));
  EXPECT_EQ(bytes[46], 0);
  EXPECT_EQ(bytes[47], 0);
}

std::uint8_t at(const std::vector<std::byte>& msg, std::size_t i) {
  return static_cast<std::uint8_t>(msg[i]);
}

// Copies exactly n bytes, zero bytes included, so a comparison can also cover the terminator of a
// field. Nothing checks the range; the tests assert the message size before they read.
std::string text_at(const std::vector<std::byte>& msg, std::size_t i, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(msg.data()) + i, n);
}

TEST(TavoLargeData, SmsPartLayout) {
  SmsPart part;
  part.eight_bit = true;
  part.part_count = 3;
  part.part_number = 2;
  part.reference = 0x1234;
  part.status_report = true;
  part.number = "+4912345678901234567890";
  part.text = "hello";
  const std::vector<std::byte> msg = build_sms_part(6, part);
  ASSERT_EQ(msg.size(), 700u);
  EXPECT_EQ(text_at(msg, 0, 4), "\x87\x65\x43\x21");
  EXPECT_EQ(at(msg, 4), 1);
  // The channel is sent counted from 1: channel 6 becomes 7 here, and channel 1 becomes 2 in the
  // speech test.
  EXPECT_EQ(at(msg, 5), 7);
  EXPECT_EQ(at(msg, 7), 1);
  EXPECT_EQ(at(msg, 8), 3);
  EXPECT_EQ(at(msg, 9), 2);
  // Numbers in large messages go highest byte first, the reverse of the parameters in a 48-byte
  // command.
  EXPECT_EQ(at(msg, 10), 0x12);
  EXPECT_EQ(at(msg, 11), 0x34);
  EXPECT_EQ(at(msg, 12), 2);
  EXPECT_EQ(at(msg, 13), 1);
  EXPECT_EQ(text_at(msg, 20, 6), std::string("velko\0", 6));
  EXPECT_EQ(text_at(msg, 40, 6), std::string("velko\0", 6));
  EXPECT_EQ(text_at(msg, 70, 6), std::string("00001\0", 6));
  // The number field takes 20 bytes including its terminator, so only the first 19 characters of
  // the longer number remain.
  EXPECT_EQ(text_at(msg, 90, 20), std::string("+491234567890123456") + '\0');
  // The text length, 5, takes two bytes, and the text itself follows directly at 112.
  EXPECT_EQ(at(msg, 110), 0);
  EXPECT_EQ(at(msg, 111), 5);
  EXPECT_EQ(text_at(msg, 112, 6), std::string("hello\0", 6));

  // Clearing both flags on the same part shows that bytes 7 and 13 follow the flags and are not
  // constants.
  part.status_report = false;
  part.eight_bit = false;
  const std::vector<std::byte> plain = build_sms_part(0, part);
  EXPECT_EQ(at(plain, 7), 0);
  EXPECT_EQ(at(plain, 13), 0);
}

// Two message sizes exist: up to 500 text bytes fit the 700-byte one, and 501 already needs 1100.
// Both sides of that limit are tried, then a text beyond the largest length.
TEST(TavoLargeData, SpeechSizeFollowsTheTextLength) {
  const std::vector<std::byte> short_msg = build_speech(1, std::string(500, 'x'));
  ASSERT_EQ(short_msg.size(), 700u);
  EXPECT_EQ(at(short_msg, 4), 3);
  EXPECT_EQ(at(short_msg, 5), 2);
  EXPECT_EQ(at(short_msg, 10), 0x01);
  EXPECT_EQ(at(short_msg, 11), 0xF4);
  EXPECT_EQ(text_at(short_msg, 20, 5), "velko");
  EXPECT_EQ(text_at(short_msg, 40, 5), "velko");
  EXPECT_EQ(text_at(short_msg, 70, 500), std::string(500, 'x'));

  const std::vector<std::byte> long_msg = build_speech(1, std::string(501, 'y'));
  ASSERT_EQ(long_msg.size(), 1100u);
  EXPECT_EQ(at(long_msg, 11), 0xF5);

  // Of 1200 bytes only 1000 (0x03E8) are sent. The text starts at 70, so byte 1070 is the first
  // one after it and must be zero.
  const std::vector<std::byte> capped = build_speech(1, std::string(1200, 'z'));
  ASSERT_EQ(capped.size(), 1100u);
  EXPECT_EQ(at(capped, 10), 0x03);
  EXPECT_EQ(at(capped, 11), 0xE8);
  EXPECT_EQ(at(capped, 1070), 0);
}

// Two boxes share one channel numbering: channels 0 and 1 belong to box 0, and 2 to 4 to box 1.
class TavoCommandQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger.configure(dir.path(), kLogAlert);
    tables->reset();
    tables->boards[0].channel_count = 2;
    tables->boards[1].channel_count = 3;
    tables->boards[1].first_channel = 2;
    tables->boards[1].local_port = 8123;
    tables->board_count = 2;
    // Runs after the channel counts and first channels are set, since those describe which
    // channels each box has.
    tables->number_channels();
  }

  // Declaration order matters from here on: the rings take the logger, the sender takes the rings
  // and tables, and the commands take all of these. Members are destroyed in reverse, so the users
  // go before what they use.
  TempDir dir;
  lib_logger logger;
  std::unique_ptr<Tables> tables = std::make_unique<Tables>();
  std::unique_ptr<CommandRings> rings = std::make_unique<CommandRings>(logger);
  CommandSender sender{*rings, *tables, logger};
  BoxCommands commands{*tables, *rings, sender};
};

// A ring holds 255 commands. The next one is refused with -1 and leaves the count as it was, and
// the ring of the other box is not touched.
TEST_F(TavoCommandQueueTest, The256thCommandIsRefusedAndLogged) {
  for (int i = 0; i < 255; ++i)
    ASSERT_EQ(commands.status_request(1), 0) << i;
  // Checked before the overflow, so that the alert found afterwards can only come from the refused
  // command.
  EXPECT_EQ(read_logs(dir.path()), "");
  EXPECT_EQ(commands.status_request(1), -1);
  EXPECT_NE(read_logs(dir.path()).find("[alert] pc cmd buf is full!\n"), std::string::npos);
  EXPECT_EQ(rings->count(1), 255u);
  EXPECT_EQ(rings->count(0), 0u);
}

TEST_F(TavoCommandQueueTest, ChannelCommandsGoToTheirBoxWithTheIndexInTheBox) {
  ASSERT_EQ(commands.stream_on(3), 0);
  pc_command cmd;
  ASSERT_TRUE(rings->take(1, cmd));
  // Channel 3 is the second channel of box 1, so the command carries index 3 - 2 = 1. The
  // parameter is that box's local port, 8123 = 0x1fbb.
  EXPECT_EQ(bytes_of(cmd), golden("78563412 02 01 0000 bb1f0000 00000000"));
  EXPECT_FALSE(rings->take(0, cmd));
}

// A bad target gives -2, unlike the -1 of a full ring. With five channels and two boxes, channel 5
// and box 2 are the first invalid numbers.
TEST_F(TavoCommandQueueTest, OutOfRangeTargetsSendNothing) {
  EXPECT_EQ(commands.stream_on(5), -2);
  EXPECT_EQ(commands.stream_on(-1), -2);
  EXPECT_EQ(commands.connect_channels(0, 9, 1), -2);
  EXPECT_EQ(commands.logout(2), -2);
  EXPECT_EQ(commands.logout(-1), -2);
  EXPECT_EQ(rings->queue_pc_command(100, nullptr), -2);
  const pc_command cmd = build_logout();
  EXPECT_EQ(rings->queue_pc_command(-1, &cmd), -2);
  EXPECT_EQ(rings->queue_pc_command(100, &cmd), -2);
  // Counting both rings at the end proves that none of the refused calls left a command behind.
  EXPECT_EQ(rings->count(0) + rings->count(1), 0u);
  // A channel whose box lies beyond the board count is refused as well.
  tables->board_count = 1;
  EXPECT_EQ(commands.answer(2), -2);
}

}  // namespace
}  // namespace kelvane::tavolink
