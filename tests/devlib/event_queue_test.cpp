/*
 * Checks the event queue and the texts made from its events. The queue is a bounded ring of 1023
 * events that must first be created; events go in through post_event or put and come out through
 * take in the same order. The two ways in differ when the ring is full: one reports and logs the
 * loss, the other hides it. The text tests need no queue and compare the two translations of an
 * event, one for reading and one with its code's name.
 */
#include "base/event_queue.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/event_text.h"
#include "base/lib_logger.h"
#include "temp_dir.h"

namespace kelvane::tavolink {
namespace {

using testing_support::read_logs;
using testing_support::TempDir;

class TavoEventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The message about a full queue has level error, so it passes this setting.
    logger.configure(dir.path(), kLogError);
    ASSERT_TRUE(queue.create());
  }

  TempDir dir;
  lib_logger logger;
  // Comes after the logger it refers to, so it is destroyed before it.
  EventQueue queue{logger};
};

TEST_F(TavoEventQueueTest, FullQueueDropsTheNewEventLogsItAndKeepsTheOldest) {
  for (int i = 0; i < 1023; ++i) {
    // Channels must stay within 0 to 959, hence the remainder: event 1000 goes to channel 40.
    // param and param2 keep i and -i, which tells events apart.
    ASSERT_EQ(queue.post_event({TQEV_RING, i % 960, i, -i}), 0) << i;
  }
  EXPECT_EQ(read_logs(dir.path()), "");
  // Event number 1024 is the first that does not fit. It is the new event that is lost, as the
  // loop below still finds all the old ones.
  EXPECT_EQ(queue.post_event({TQEV_VOXON, 5, 1023, 0}), -1);
  EXPECT_NE(read_logs(dir.path()).find("[error] Problem writing to global Event Q!\n"),
            std::string::npos);

  // Every event comes back whole and in order, also those written across the
  // end of the ring's storage.
  for (int i = 0; i < 1023; ++i) {
    tq_event e{};
    ASSERT_EQ(queue.take(e), 0);
    EXPECT_EQ(e.code, TQEV_RING);
    EXPECT_EQ(e.channel, i % 960);
    EXPECT_EQ(e.param, i);
    EXPECT_EQ(e.param2, -i);
  }
  tq_event e{};
  EXPECT_EQ(queue.take(e), -1);
}

TEST_F(TavoEventQueueTest, EventsWrapAroundTheRing) {
  // 3000 rounds of two events put 6000 through a ring of 1023, so the write position passes the
  // end several times. Each round empties the queue again, so it never fills up.
  for (int round = 0; round < 3000; ++round) {
    ASSERT_EQ(queue.post_event({round % 300, 959, round, round * 7}), 0);
    ASSERT_EQ(queue.post_event({TQEV_DTMF, 0, '5', 0}), 0);
    tq_event a{}, b{};
    ASSERT_EQ(queue.take(a), 0);
    ASSERT_EQ(queue.take(b), 0);
    ASSERT_EQ(a.param2, round * 7);
    ASSERT_EQ(b.param, '5');
  }
}

TEST_F(TavoEventQueueTest, EmptyTakeLeavesTheRecordUntouched) {
  // Values other than 0 show that a failed take does not even clear the caller's record.
  tq_event e{1, 2, 3, 4};
  EXPECT_EQ(queue.take(e), -1);
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.channel, 2);
  EXPECT_EQ(e.param, 3);
  EXPECT_EQ(e.param2, 4);
}

TEST_F(TavoEventQueueTest, ChannelOutsideTheTableIsRefused) {
  // Just outside the range on either side; 959 is accepted in the test above.
  EXPECT_EQ(queue.post_event({TQEV_RING, -1, 0, 0}), -1);
  EXPECT_EQ(queue.post_event({TQEV_RING, 960, 0, 0}), -1);
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(TavoEventQueueTest, HostEventsIntoAFullQueueAreDroppedSilently) {
  for (int i = 0; i < 1023; ++i)
    ASSERT_EQ(queue.put({TQEV_RING, 0, i, 0}), 0);
  // put returns 0 although the event is lost, where post_event would return -1 and write to the
  // log.
  EXPECT_EQ(queue.put({TQEV_RING, 0, 9999, 0}), 0);
  EXPECT_EQ(queue.size(), 1023u);
  EXPECT_EQ(read_logs(dir.path()), "");
}

TEST_F(TavoEventQueueTest, DestroyedQueueRefusesEverything) {
  ASSERT_EQ(queue.post_event({TQEV_RING, 0, 0, 0}), 0);
  queue.destroy();
  tq_event e{7, 7, 7, 7};
  EXPECT_EQ(queue.take(e), -1);
  EXPECT_EQ(e.code, 7);
  EXPECT_EQ(queue.post_event({TQEV_RING, 0, 0, 0}), -1);
  // Here put does return -1, unlike on a full queue.
  EXPECT_EQ(queue.put({TQEV_RING, 0, 0, 0}), -1);
}

struct TextCase {
  tq_event event;
  const char* text;
  const char* name;
};

TEST(TavoEventText, TranslationsOfTheEventTables) {
  // The two translations use separate tables, so TQEV_TTSPLAY_START has a name but no readable
  // text. Channels are padded to two digits, and 100 keeps its three. TQEV_STREAM_ERROR shows
  // param plus 1 as the board, 4 giving Board5, and leaves out the channel. A call result outside
  // the known ones, 99 or -1, becomes "Unknown result" and is not used as an index. The texts are
  // compared letter for letter.
  const TextCase cases[] = {
      {{TQEV_RING, 3, 0, 0}, "[03] Ring", "[03] TQEV_RING"},
      {{TQEV_DTMF, 12, '7', 0}, "[12] DTMF Digit: 7", "[12] TQEV_DTMF: 7"},
      {{TQEV_STREAM_ERROR, 1, 4, 0}, "Board5 Stream Error", "Board5 TQEV_STREAM_ERROR"},
      {{TQEV_CALLEND, 5, 3, 0}, "[05] Call End (Busy)", "[05] TQEV_CALLEND (Busy)"},
      {{TQEV_CALLEND, 5, 99, 0},
       "[05] Call End (Unknown result)",
       "[05] TQEV_CALLEND (Unknown result)"},
      {{TQEV_CALLEND, 5, -1, 0},
       "[05] Call End (Unknown result)",
       "[05] TQEV_CALLEND (Unknown result)"},
      {{TQEV_NEWDEVICE, 4, 0, 0}, "New Device", "TQEV_NEWDEVICE"},
      {{TQEV_NETDEV_CONNECTED, 2, 0, 0}, "Net dev [02] Connected", "[02] TQEV_NETDEV_CONNECTED"},
      {{TQEV_NETDEV_DISCCONN, 2, 0, 0}, "Net dev [02] Discconn", "[02] TQEV_NETDEV_DISCCONN"},
      {{TQEV_NETDEV_LOGINFAIL, 1, 5, 8000},
       "Net dev [01] Login fail (cause 5)",
       "[01] TQEV_NETDEV_LOGINFAIL (cause 5)"},
      {{TQEV_TTSPLAY_START, 9, 2, 0},
       "[09] Undefined Event Code: 112",
       "[09] TQEV_TTSPLAY_START (r=2)"},
      {{TQEV_SNEDSMS_RESP, 9, 0, 0}, "[09] Undefined Event Code: 114", "[09] TQEV_SNEDSMS_RESP"},
      {{TQEV_DIAL_ACK, 9, 4, 0}, "[09] Dial Ack (4)", "[09] TQEV_DIAL_ACK (4)"},
      {{TQEV_DTMF_VERIFY, 0, 0, 0},
       "[00] Undefined Event Code: 27",
       "[00] Undefined Event Code: 27"},
      {{TQEV_MONITOR_RING_DISAPPEAR, 100, 0, 0},
       "[100] Trunk Monitor Ring Disappear",
       "[100] TQEV_MONITOR_RING_DISAPPEAR"},
      {{TQEV_RELEASECALL, 7, 0, 0}, "[07] Trunk Release Compleated", "[07] TQEV_RELEASECALL"},
      {{TQEV_UNAVAILABLE, 7, 0, 0}, "[07] Trunk Unaviable", "[07] TQEV_UNAVAILABLE"},
      {{TQEV_RESTART, 7, 0, 0}, "[07] Trunk Restartd", "[07] TQEV_RESTART"},
      {{TQEV_ALERTING, 7, 0, 0}, "[07] Undefined Event Code: 211", "[07] TQEV_ALERTING"},
      {{TQEV_CID, 7, 1, 0}, "[07] CID Got", "[07] TQEV_CID"},
      {{TQEV_MOBILE_STATE17, 7, 0, 0},
       "[07] Undefined Event Code: 213",
       "[07] Undefined Event Code: 213"},
      {{210, 7, 0, 0}, "[07] Undefined Event Code: 210", "[07] Undefined Event Code: 210"},
  };
  for (const TextCase& c : cases) {
    char text[TQ_EVENT_TEXT_SIZE];
    translate_event(c.event, text);
    EXPECT_STREQ(text, c.text) << "code " << c.event.code;
    translate_eventname(c.event, text);
    EXPECT_STREQ(text, c.name) << "code " << c.event.code;
  }
}

TEST(TavoEventText, EveryCodeHasItsName) {
  EXPECT_STREQ(event_name(TQEV_SNEDSMS_RESP), "TQEV_SNEDSMS_RESP");
  EXPECT_STREQ(event_name(TQEV_MAKECALL), "TQEV_MAKECALL");
  // An unused code gives a null pointer, so a caller must check before printing.
  EXPECT_EQ(event_name(210), nullptr);
  // Translations stay inside the 64-byte buffer whatever the numbers.
  char text[TQ_EVENT_TEXT_SIZE];
  // The smallest int, written this way because 2147483648 does not fit an int. At 11 characters it
  // is the longest a number can get, and it appears here as both channel and cause.
  translate_eventname({TQEV_NETDEV_LOGINFAIL, -2147483647 - 1, -2147483647 - 1, 0}, text);
  EXPECT_LT(std::strlen(text), sizeof text);
}

}  // namespace
}  // namespace kelvane::tavolink
