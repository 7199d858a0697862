// Playback to the line: the prompt files of a number, and buffer play into
// the play FIFO.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link_harness.h"
#include "playback/index_files.h"
#include "playback/play_engine.h"
#include "tavolink.h"

namespace kelvane::tavolink {
namespace {

using testing_support::LinkHarness;

TEST(NumberPromptFiles, SpeakTheNumberDigitByDigitGroup) {
  struct Case {
    const char* number;
    std::vector<std::string> names;
  };
  // A zero inside the number is spoken once, and only before a last digit that is not zero: 1005
  // has it, 1010 and 120034 do not. Places repeat above ten thousand, so 12 there becomes 1, ten,
  // 2, tenthousand. Digits after the dot are spoken singly, zeros included, and text without a
  // number gives a lone 0.
  const std::vector<Case> cases = {
      {"0", {"0"}},
      {"-7", {"-", "7"}},
      {"20", {"2", "ten"}},
      {"1005", {"1", "thousand", "0", "5"}},
      {"1010", {"1", "thousand", "1", "ten"}},
      {"305", {"3", "hundred", "0", "5"}},
      {"120034.5", {"1", "ten", "2", "tenthousand", "3", "ten", "4", "dot", "5"}},
      {"50000", {"5", "tenthousand"}},
      {"12345678",
       {"1", "thousand", "2", "hundred", "3", "ten", "4", "tenthousand", "5", "thousand", "6",
        "hundred", "7", "ten", "8"}},
      {"0.05", {"0", "dot", "0", "5"}},
      {"abc", {"0"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& n : c.names)
      expected.push_back("/v/" + n + ".pcm");
    EXPECT_EQ(number_prompt_files(c.number, "/v", 50), expected) << c.number;
  }
  // The folder keeps a separator it ends with; the list stops at its limit.
  EXPECT_EQ(number_prompt_files("9", "/v/", 50), std::vector<std::string>{"/v/9.pcm"});
  // This number would need 62 prompts: the 1, the dot and 60 digits.
  EXPECT_EQ(number_prompt_files("1." + std::string(60, '1'), "", 50).size(), 50u);
}

// A library with two channels on a box that never answers: buffer play
// needs no box.
class BufferPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    // ArgumentsAndStates searches the log for a refusal, so the level set here must let that line
    // through.
    ASSERT_EQ(h.init("[LogInfo]\nLogLevel=debug\n[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n"
                     "[Network]\nCount=1\nIP1=127.0.0.1\nPort1=9\nBoard1ChanCount=2\n"),
              0);
    // Channel 1 stays closed on purpose: the first check in ArgumentsAndStates needs a channel
    // that exists but is not open.
    h.instance.open(0);
  }
  PlayEngine& play() { return h.instance.play(); }

  LinkHarness h;
};

TEST_F(BufferPlay, ArgumentsAndStates) {
  float gain = 1;
  EXPECT_EQ(play().buf_start(1, TQ_RECFMT_ALAW), -1);  // not open
  EXPECT_EQ(play().buf_start(-1, TQ_RECFMT_ALAW), -1);
  EXPECT_EQ(play().buf_start(2, TQ_RECFMT_ALAW), -1);
  EXPECT_EQ(play().get_gain(0, nullptr), -2);
  EXPECT_EQ(play().set_gain(0, -6.0f), 0);
  EXPECT_EQ(play().get_gain(0, &gain), 0);
  EXPECT_EQ(gain, -6.0f);
  const char data[320] = {};
  // Not started: stopped.
  EXPECT_EQ(play().buf_async(0, data, sizeof data), 1);
  // An unknown format is accepted at the start and shows only when data arrives, where both buffer
  // calls return 1, the same as for a play that was not started.
  ASSERT_EQ(play().buf_start(0, 9), 0);
  EXPECT_EQ(play().buf_async(0, data, sizeof data), 1);  // format outside 0..3
  EXPECT_EQ(play().buf_sync(0, data, sizeof data), 1);
  const char* digits = "12#a";
  EXPECT_EQ(play().set_digits(0, &digits), 0);
  digits = "12x";
  EXPECT_EQ(play().set_digits(0, &digits), -3);
  // A null string behind a valid pointer is accepted, while a null outer pointer is an argument
  // error, -2.
  digits = nullptr;
  EXPECT_EQ(play().set_digits(0, &digits), 0);
  EXPECT_EQ(play().set_digits(0, nullptr), -2);
  EXPECT_NE(h.logs().find("Validate digits fail: Invalid term digits"), std::string::npos);
}

TEST_F(BufferPlay, EveryFormatBecomesAlawWordsAndAFullFifoRefuses) {
  struct Case {
    int format;
    int bytes;
    std::size_t words;
  };
  // 640 samples each time: two steps of 320.
  for (const Case c : {Case{TQ_RECFMT_PCM16, 1280, 320}, Case{TQ_RECFMT_ALAW, 640, 320},
                       Case{TQ_RECFMT_ULAW, 640, 320}, Case{TQ_RECFMT_OKIADPCM, 320, 320}}) {
    ASSERT_EQ(play().buf_start(0, c.format), 0);
    const std::vector<char> data(static_cast<std::size_t>(c.bytes), 0x11);
    EXPECT_EQ(play().buf_async(0, data.data(), c.bytes), 0) << c.format;
    // Each round expects exactly its own words, so nothing may remain queued from the format
    // before.
    EXPECT_EQ(play().queued_words(0), c.words) << c.format;
    EXPECT_EQ(play().buf_finish(0), 0);
  }
  ASSERT_EQ(play().buf_start(0, TQ_RECFMT_ALAW), 0);
  const std::vector<char> big(20000, 0x55);
  // 20000 bytes would be 10000 words, more than the 8000 that 2 s of audio take. The block is
  // refused whole with -11, and no part of it is queued.
  EXPECT_EQ(play().buf_async(0, big.data(), 20000), -11);
  EXPECT_EQ(play().queued_words(0), 0u);
}

TEST_F(BufferPlay, SyncReturnsWhenNothingTakesFromTheFifo) {
  ASSERT_EQ(play().buf_start(0, TQ_RECFMT_ALAW), 0);
  // 3 s of audio into a 2 s FIFO that nothing drains.
  const std::vector<char> data(24000, 0x55);
  const auto start = std::chrono::steady_clock::now();
  // Unlike buf_async, buf_sync queues what fits and waits for room. As no room appears it has to
  // give up with 1, leaving the FIFO nearly full.
  EXPECT_EQ(play().buf_sync(0, data.data(), static_cast<int>(data.size())), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GT(play().queued_words(0), 7000u);
}

}  // namespace
}  // namespace kelvane::tavolink
