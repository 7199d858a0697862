// The library through its C header only, as a host sees it.
#include <string>

#include <gtest/gtest.h>

#include "tavolink.h"
#include "temp_dir.h"

namespace {

using kelvane::tavolink::testing_support::read_logs;
using kelvane::tavolink::testing_support::TempDir;
using kelvane::tavolink::testing_support::write_file;

// Channels are numbered from 0 across the boards, while the keys count from 1. Board 1 holds
// channels 0 and 1, board 2 holds 2 to 4, so Board1Chan2 is channel 1 and Board2Chan1 is channel
// 2.
constexpr const char* kTwoBoxes =
    "[LogInfo]\nLogLevel=info\n"
    "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n[Network]\nCount=2\nIP1=127.0.0."
    "1\nBoard1ChanCount=2\nBoard1Chan2Type=1\n"
    "IP2=127.0.0.1\nBoard2ChanCount=3\nBoard2Chan1Type=5\n";

class TavoExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log folder has to exist before tq_init, because the logger does not create it.
    std::filesystem::create_directory(dir / "LibLogs");
    write_file(dir / "tavo.ini", kTwoBoxes);
    ASSERT_EQ(tq_set_cfgfile((dir / "tavo.ini").c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(tq_release(), 0); }

  TempDir dir;
};

// Shared by the state before the first tq_init and the state after tq_release, which must look the
// same to a host.
void expect_not_started() {
  EXPECT_EQ(tq_get_bd_num(), -1);
  EXPECT_EQ(tq_get_ch_num(), -1);
  EXPECT_EQ(tq_open(0), -1);
  EXPECT_EQ(tq_close(0), -1);
  // The 99 is a marker: a refused call must leave the caller's variable as it was. The event below
  // is checked the same way through its code.
  int type = 99;
  EXPECT_EQ(tq_get_ch_type(0, &type), -1);
  EXPECT_EQ(type, 99);
  EXPECT_EQ(tq_get_ch_index(0), -1);
  tq_event e{1, 2, 3, 4};
  EXPECT_EQ(tq_get_event_async(&e), -1);
  EXPECT_EQ(e.code, 1);
  const tq_event mine{TQEV_RING, 0, 0, 0};
  EXPECT_EQ(tq_put_event(&mine), -1);
}

TEST_F(TavoExportsTest, ReleaseBeforeInitAndExportsBeforeInit) {
  EXPECT_EQ(tq_release(), 0);
  expect_not_started();
}

// The longest path accepted has 259 characters; 260 is refused. A path is taken without a look at
// the file, so a missing one shows up only as -3 from tq_init.
TEST_F(TavoExportsTest, ConfigurationPathLimits) {
  EXPECT_EQ(tq_set_cfgfile(nullptr), -1);
  EXPECT_EQ(tq_set_cfgfile(std::string(260, 'a').c_str()), -1);
  EXPECT_EQ(tq_set_cfgfile(std::string(259, 'a').c_str()), 0);
  // The refused path changed nothing; the 259-character one is used.
  EXPECT_EQ(tq_init(0, 1005), -3);
}

TEST_F(TavoExportsTest, MissingFileGivesNoChannelAndASecondInitDoesNothing) {
  ASSERT_EQ(tq_set_cfgfile((dir / "missing.ini").c_str()), 0);
  EXPECT_EQ(tq_init(0, 1005), -3);
  // A failed init still counts as started: the counts are 0 here, not the -1 given before any
  // init.
  EXPECT_EQ(tq_get_bd_num(), 0);
  EXPECT_EQ(tq_get_ch_num(), 0);
  EXPECT_EQ(tq_open(0), -1);
  // Until tq_release a further tq_init neither retries nor reads the file.
  ASSERT_EQ(tq_set_cfgfile((dir / "tavo.ini").c_str()), 0);
  // Returning 0 only means that the library is already started, not that it has channels.
  EXPECT_EQ(tq_init(0, 1005), 0);
  EXPECT_EQ(tq_get_ch_num(), 0);
}

// The second round repeats every check to show that tq_release leaves no open channel, queued
// event or count behind.
TEST_F(TavoExportsTest, InitOpenEventsReleaseAndInitAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(tq_init(0, 1005), 0);
    EXPECT_EQ(tq_init(0, 1005), 0);
    EXPECT_EQ(tq_get_bd_num(), 2);
    ASSERT_EQ(tq_get_ch_num(), 5);

    // Channels start closed, also after an earlier round opened them.
    const tq_event ring{TQEV_MONITOR_RING, 3, 1, 0};
    // tq_put_event refuses an event for a channel that is closed. The same event is accepted once
    // channel 3 is open, and refused again after tq_close.
    EXPECT_EQ(tq_put_event(&ring), -1);
    int type = 0;
    EXPECT_EQ(tq_get_ch_type(3, &type), -1);

    // tq_open returns the channel number on success, so a host must test for a negative result and
    // not for nonzero.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(tq_open(i), i);
    EXPECT_EQ(tq_open(5), -1);
    EXPECT_EQ(tq_open(-1), -1);
    EXPECT_EQ(tq_get_ch_type(1, &type), 0);
    EXPECT_EQ(type, TQ_CHTYPE_TRUNK);
    EXPECT_EQ(tq_get_ch_type(2, &type), 0);
    EXPECT_EQ(type, TQ_CHTYPE_MOBILE);
    EXPECT_EQ(tq_get_ch_type(2, nullptr), -1);
    // The index is the position within the board: channel 4 is the third channel of board 2, so 4
    // - 2 = 2.
    EXPECT_EQ(tq_get_ch_index(4), 2);
    EXPECT_EQ(tq_get_ch_index(5), -1);

    EXPECT_EQ(tq_put_event(&ring), 0);
    tq_event e{};
    ASSERT_EQ(tq_get_event_async(&e), 0);
    EXPECT_EQ(e.code, TQEV_MONITOR_RING);
    EXPECT_EQ(e.channel, 3);
    EXPECT_EQ(e.param, 1);
    // The queue held only the one event, and an empty queue answers -1.
    EXPECT_EQ(tq_get_event_async(&e), -1);

    EXPECT_EQ(tq_close(3), 0);
    EXPECT_EQ(tq_put_event(&ring), -1);

    // An event still queued at release is gone with the queue.
    EXPECT_EQ(tq_put_event(&ring), -1);
    // Left unread on purpose, so that the release has a queued event to discard before the next
    // round.
    const tq_event other{TQEV_DTMF, 0, '1', 0};
    EXPECT_EQ(tq_put_event(&other), 0);
    EXPECT_EQ(tq_release(), 0);
    expect_not_started();
  }
  EXPECT_NE(read_logs(dir / "LibLogs")
                .find("[info] ------------------------------ Init network device "
                      "-------------------------------\n"),
            std::string::npos);
}

// The path outlives tq_release, so it is not set again here. Only the content changes, and the
// count goes from 5 to 32.
TEST_F(TavoExportsTest, ReleaseReadsTheFileAgainAtTheNextInit) {
  ASSERT_EQ(tq_init(0, 1005), 0);
  EXPECT_EQ(tq_get_ch_num(), 5);
  ASSERT_EQ(tq_release(), 0);
  write_file(
      dir / "tavo.ini",
      "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n[Network]\nCount=1\nBoard1ChanCount=32\n");
  ASSERT_EQ(tq_init(0, 1005), 0);
  EXPECT_EQ(tq_get_bd_num(), 1);
  EXPECT_EQ(tq_get_ch_num(), 32);
}

// A host that exits while the library is started.
void exit_without_release() {
  // _Exit skips the destructors and gives each failed step its own code, while std::exit below
  // runs them, which is the case under test.
  if (tq_init(0, 1005) != 0) std::_Exit(3);
  const tq_event ring{TQEV_RING, 0, 0, 0};
  if (tq_open(0) != 0 || tq_put_event(&ring) != 0) std::_Exit(4);
  std::exit(0);
}

// The host code runs in a child process, so its exit does not end the test program and the library
// in the parent stays unstarted.
TEST_F(TavoExportsTest, ExitWithoutReleaseIsSafe) {
  // The library's destructor releases what the host left started.
  EXPECT_EXIT(exit_without_release(), ::testing::ExitedWithCode(0), "");
}

// Both translations share the two-digit channel prefix and the cause text, here 3 as Busy. They
// differ in giving a readable phrase or the constant's name.
TEST(TavoExportsText, TranslationsThroughTheHeader) {
  const tq_event e{TQEV_CALLEND, 5, 3, 0};
  char text[TQ_EVENT_TEXT_SIZE];
  EXPECT_EQ(tq_translate_event(&e, text), 0);
  EXPECT_STREQ(text, "[05] Call End (Busy)");
  EXPECT_EQ(tq_translate_eventname(&e, text), 0);
  EXPECT_STREQ(text, "[05] TQEV_CALLEND (Busy)");
  EXPECT_EQ(tq_translate_event(nullptr, text), -1);
  EXPECT_EQ(tq_translate_eventname(&e, nullptr), -1);
}

}  // namespace
