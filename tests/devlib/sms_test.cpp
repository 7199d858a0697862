// SMS and text to speech against a simulated box with mobile and speech
// channels, over UDP on 127/8.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "link/dev_record.h"
#include "link_harness.h"
#include "sms/sms_service.h"
#include "sms/sms_text.h"

namespace kelvane::tavolink {
namespace {

using namespace std::chrono_literals;
using boxsim::Box;
using boxsim::BoxConfig;
using boxsim::Simulator;
using testing_support::LinkHarness;
namespace wire = boxsim::wire;

constexpr int kMobile = 0;
constexpr int kSpeech = 1;
constexpr int kRecord = 2;

// Runs one simulated box and a library instance connected to it. SetUp returns only once the link
// is up, so a test can send at once.
class Sms : public ::testing::Test {
 protected:
  void SetUp() override {
    BoxConfig config;
    // The order gives the meaning of kMobile, kSpeech and kRecord, and must agree with the
    // Board1ChanNType keys in the ini text below.
    config.channel_types = {5, 6, 3};
    config.status_report_ms = 0;
    config.status_block_ms = 0;
    config.speech_ms = 50;
    config.answer_media = true;
    ASSERT_FALSE(sim.add_box(config));
    ASSERT_FALSE(sim.start());
    // The endpoint is read after the start because its address and port go into the ini text that
    // the library connects with.
    const auto at = box().control_endpoint();
    ASSERT_EQ(h.init("[General]\nHeartTimeoutMs=30000\n[LogInfo]\nLogLevel=debug\n"
                     "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n"
                     "[Network]\nConnMode=1\nCount=1\nIP1=" +
                     at.address_text() + "\nPort1=" + std::to_string(at.port) +
                     "\nBoard1ChanCount=3\nBoard1Chan1Type=5\nBoard1Chan2Type=6\n"
                     "Board1Chan3Type=3\n"),
              0);
    for (int c = 0; c < 3; ++c)
      h.instance.open(c);
    ASSERT_TRUE(h.wait_event(TQEV_NETDEV_CONNECTED, 0));
    // The connected event alone is not enough: SMS and speech travel as large data, so the tests
    // also wait until the box has received this command.
    ASSERT_TRUE(box().wait_for_command(wire::pc::kLargeDataAddress, 2s));
  }
  Box& box() { return sim.box(0); }
  SmsService& sms() { return h.instance.sms(); }

  // The SMS parts the box got from index `from` on, once there are `n`.
  std::vector<wire::LargeData> parts(std::size_t from, std::size_t n) {
    // The predicate collects as a side effect while it looks for the n-th match. On a timeout the
    // list is simply shorter, which is why callers check its size first.
    std::vector<wire::LargeData> got;
    box().wait_for(
        [&](const boxsim::Received& r) {
          if (r.large_data && r.large_data->type == 1) got.push_back(*r.large_data);
          return got.size() == n;
        },
        3s, from);
    return got;
  }

  Simulator sim;
  LinkHarness h;
};

TEST_F(Sms, TextsAreSplitAtEachLimit) {
  struct Case {
    std::string text;
    int flags;
    int result;
    // Expected payload length of each part in order, empty when the send is refused.
    std::vector<std::size_t> sizes;
  };
  const std::string e_acute = "\xC3\xA9";
  std::string accents;
  for (int i = 0; i < 100; ++i)
    accents += e_acute;
  // With 0x40 a part holds 160 bytes, counted in bytes and not characters: 100 accented letters
  // are 200 bytes and give 160 and 40. Without it each character becomes four hex digits, so 70
  // characters fill a part of 280. Flag 0x10 lowers that to 268: 71 characters are 284 digits,
  // split into 268 and 16. With 0x01 the text is not widened, so 559 characters give 280 and 279.
  // The longest accepted text is 699 characters, or 559 with 0x01.
  const std::vector<Case> cases = {
      {std::string(160, 'a'), 0x40, 0, {160}},
      {std::string(161, 'a'), 0x40, 0, {160, 1}},
      {std::string(320, 'a'), 0x40, 0, {160, 160}},
      {std::string(699, 'a'), 0x40, 0, {160, 160, 160, 160, 59}},
      {std::string(700, 'a'), 0x40, -5, {}},
      {accents, 0x40, 0, {160, 40}},
      {std::string(70, 'a'), 0, 0, {280}},
      {std::string(71, 'a'), 0, 0, {280, 4}},
      {std::string(71, 'a'), 0x10, 0, {268, 16}},
      {std::string(699, 'a'), 0, 0, {280, 280, 280, 280, 280, 280, 280, 280, 280, 276}},
      {std::string(700, 'a'), 0, -5, {}},
      {std::string(559, 'A'), 0x01, 0, {280, 279}},
      {std::string(560, 'A'), 0x01, -5, {}},
  };
  for (const auto& c : cases) {
    // Taken before the send, so that parts() does not pick up messages from earlier cases.
    const std::size_t from = box().received_count();
    ASSERT_EQ(sms().send_sms(kMobile, "5551234", c.text.c_str(), 0x1234, c.flags), c.result)
        << c.text.size() << " flags " << c.flags;
    if (c.result != 0) continue;
    const auto got = parts(from, c.sizes.size());
    ASSERT_EQ(got.size(), c.sizes.size()) << c.text.size() << " flags " << c.flags;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].sms_text().size(), c.sizes[i]) << c.text.size() << " part " << i;
      EXPECT_EQ(got[i].sms_8bit(), (c.flags & 0x40) != 0);
      EXPECT_EQ(got[i].sms_parts(), static_cast<int>(c.sizes.size()));
      // Part numbers start at 1, and a text that fits in one message is still marked as part 1 of
      // 1.
      EXPECT_EQ(got[i].sms_part(), static_cast<int>(i + 1));
      EXPECT_EQ(got[i].sms_reference(), 0x1234);
      EXPECT_EQ(got[i].sms_number(), "5551234");
      EXPECT_FALSE(got[i].sms_wants_report());
    }
  }
  // The three UTF-8 bytes after the A are one character, U+4E2D, so the result is two groups of
  // four digits, high byte first.
  EXPECT_EQ(text_to_ucs2_hex("A\xE4\xB8\xAD"), "00414E2D");
}

TEST_F(Sms, StatusReportOnTheLastPartOnlyAndArgumentErrors) {
  for (const std::size_t length : {std::size_t{10}, std::size_t{161}}) {
    const std::size_t from = box().received_count();
    const std::string text(length, 'b');
    ASSERT_EQ(sms().send_sms(kMobile, "1", text.c_str(), 7, 0x40 | 0x20), 0);
    // 161 bytes need two 8-bit parts and 10 need one, so the single part is also the last and must
    // carry the report request.
    const std::size_t n = length > 160 ? 2 : 1;
    const auto got = parts(from, n);
    ASSERT_EQ(got.size(), n);
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(got[i].sms_wants_report(), i + 1 == n);
  }
  // The box answers the last part as sent, with the reference.
  const auto sent = h.wait_event(TQEV_SENDSMS_END, kMobile);
  ASSERT_TRUE(sent);
  int reference = 0;
  // The lambda keeps the value it reads and compares it with 7, the reference given to both sends.
  EXPECT_TRUE(LinkHarness::eventually(
      [&] { return (reference = h.instance.tables().channels[kMobile].last_sms_reference) == 7; }));

  // Each kind of bad argument has its own code: -2 for a null pointer, -3 for a number that is
  // empty or 20 digits long, -4 for an empty text and -1 for a channel outside 0 to 2.
  EXPECT_EQ(sms().send_sms(kMobile, nullptr, "x", 0, 0), -2);
  EXPECT_EQ(sms().send_sms(kMobile, "1", nullptr, 0, 0), -2);
  EXPECT_EQ(sms().send_sms(kMobile, "", "x", 0, 0), -3);
  EXPECT_EQ(sms().send_sms(kMobile, std::string(20, '1').c_str(), "x", 0, 0), -3);
  EXPECT_EQ(sms().send_sms(kMobile, "1", "", 0, 0), -4);
  EXPECT_EQ(sms().send_sms(-1, "1", "x", 0, 0), -1);
  EXPECT_EQ(sms().send_sms(3, "1", "x", 0, 0), -1);
}

TEST_F(Sms, ReceivedSmsAreReadWithinTheirFields) {
  wire::ReceivedSms in;
  in.channel = kMobile;
  in.box_value = 3;
  in.parts = 2;
  in.part = 1;
  in.sender = std::string(30, '9');  // fills its field: no terminator
  in.timestamp = "26/01/02,10:11:12+08";
  in.text = std::string(400, 't');
  box().send_sms(in);
  ASSERT_TRUE(h.wait_event(TQEV_RECVSMS_INFO, kMobile));
  tq_recv_smsinfo info{};
  ASSERT_EQ(sms().take_received(&info), 0);
  EXPECT_EQ(info.channel, kMobile);
  // Over-long fields are cut and still end in a zero: 30 digits become 29, the 20 characters of
  // the timestamp become 19 and 400 characters of text become 298.
  EXPECT_EQ(std::string(info.sender), std::string(29, '9'));
  EXPECT_EQ(std::string(info.timestamp), "26/01/02,10:11:12+0");
  EXPECT_EQ(std::string(info.text), std::string(298, 't'));
  EXPECT_EQ(info.box_value, 3);
  EXPECT_EQ(info.is_part, 1);
  EXPECT_EQ(info.part_count, 2);
  EXPECT_EQ(info.part_number, 1);

  in.parts = 0;
  in.eight_bit = false;
  // Hex digits may be in either case. 0041 and 4e2D decode to two characters, and the ninth digit,
  // which completes no group, is dropped.
  in.text = "00414e2D0";
  h.forget();
  box().send_sms(in);
  ASSERT_TRUE(h.wait_event(TQEV_RECVSMS_INFO, kMobile));
  // Without an argument the record is kept inside the service, where last_taken() finds it.
  ASSERT_EQ(sms().take_received(), 0);
  info = sms().last_taken();
  EXPECT_STREQ(info.text, "A\xE4\xB8\xAD");
  EXPECT_EQ(info.is_part, 0);
  EXPECT_EQ(info.part_count, 0);
  // Both messages are taken by now, so -1 means that nothing is waiting, while a null target gives
  // -3.
  EXPECT_EQ(sms().take_received(), -1);
  EXPECT_EQ(sms().take_received(nullptr), -3);

  // A full ring drops the record, but the event still comes.
  const auto bytes = wire::encode(in);
  // The datagrams are handed over directly, so none can be lost on the way. The ring is empty at
  // this point, which is why 255 of the 256 fit.
  for (int i = 0; i < 256; ++i)
    sms().on_datagram(bytes, 0);
  h.drain();
  // The two messages received earlier are part of this count.
  EXPECT_EQ(h.count(TQEV_RECVSMS_INFO), 2 + 256);
  EXPECT_NE(h.logs().find("sms recv info buf is full!"), std::string::npos);
  int kept = 0;
  while (sms().take_received(&info) == 0)
    ++kept;
  EXPECT_EQ(kept, 255);
}

TEST_F(Sms, StatusReportsAndHexConversion) {
  // The data starts at record offset 16, so index 2 is offset 18. The first two bytes form the
  // reference with the high byte first, 0x0102.
  std::vector<std::uint8_t> data(152, 0);
  data[0] = 0x01;
  data[1] = 0x02;
  data[2] = 0xAA;   // record offset 18
  data[16] = 0xBB;  // record offset 32
  box().send_control(kMobile, wire::box::kSmsStatusReport, 4, data);
  const auto e = h.wait_event(TQEV_SENDSMS_STATUS_REPORT, kMobile);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->param, 4);
  tq_sms_ssr_info report{};
  ASSERT_EQ(sms().take_report(&report), 0);
  EXPECT_EQ(report.reference, 0x0102);
  EXPECT_EQ(report.data2[0], 0xAA);
  EXPECT_EQ(report.data1[0], 0xBB);
  EXPECT_EQ(sms().take_report(&report), -1);
  EXPECT_EQ(sms().take_report(nullptr), -3);

  char out[300] = "keep";
  EXPECT_EQ(SmsService::convert_hex(out, "0041"), 0);
  EXPECT_STREQ(out, "A");
  std::string long_hex;
  for (int i = 0; i < 100; ++i)
    long_hex += "4E2D";  // 300 bytes of text: no room for the zero
  // The call still returns 0 when the text does not fit, and the earlier "A" stays. The result
  // alone does not tell that anything was written.
  EXPECT_EQ(SmsService::convert_hex(out, long_hex.c_str()), 0);
  EXPECT_STREQ(out, "A");
  EXPECT_EQ(SmsService::convert_hex(nullptr, "0041"), -1);
}

TEST_F(Sms, SpeechGoesOnlyToSpeechChannels) {
  // The refusals differ: -4 for a channel of another type, -2 for a null text and -3 for one of
  // 1001 characters.
  EXPECT_EQ(sms().speak(kRecord, "hello"), -4);
  EXPECT_EQ(sms().speak(kSpeech, nullptr), -2);
  EXPECT_EQ(sms().speak(kSpeech, std::string(1001, 's').c_str()), -3);
  const std::size_t from = box().received_count();
  ASSERT_EQ(sms().speak(kSpeech, "hello"), 0);
  // The state is 2 once the text is accepted and goes back to 1 by the time the end event has been
  // seen.
  EXPECT_EQ(h.instance.tables().channels[kSpeech].tts_state, 2);
  const auto spoken = box().wait_for(
      [](const boxsim::Received& r) { return r.large_data && r.large_data->type == 3; }, 3s, from);
  ASSERT_TRUE(spoken);
  EXPECT_EQ(spoken->large_data->speech_text(), "hello");
  EXPECT_TRUE(h.wait_event(TQEV_TTSPLAY_START, kSpeech));
  EXPECT_TRUE(h.wait_event(TQEV_TTSPLAY_END, kSpeech));
  EXPECT_EQ(h.instance.tables().channels[kSpeech].tts_state, 1);

  // A second text is accepted after the first has ended. Stopping it clears the stored text and
  // also sends the box a command.
  ASSERT_EQ(sms().speak(kSpeech, "again"), 0);
  EXPECT_EQ(sms().stop_speaking(kSpeech), 0);
  EXPECT_EQ(h.instance.tables().channels[kSpeech].tts_text.get(), "");
  EXPECT_TRUE(box().wait_for_command(wire::pc::kStopSpeaking, 2s, kSpeech));
}

}  // namespace
}  // namespace kelvane::tavolink
