/*
 * Tests of timers that expire on a clock the tests move by hand. A test opens and starts a timer,
 * advances the clock and calls scan, which posts an event for a timer whose period has passed; the
 * events are then taken from the shared queue. The last test leaves the scanning to the scanner
 * thread, so it has to wait in real time for the event.
 */
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "platform/clock.h"
#include "temp_dir.h"
#include "timers/app_timers.h"

namespace kelvane::tavolink {
namespace {

using testing_support::read_logs;
using testing_support::TempDir;

class TavoTimersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(events.create()); }
  // Runs even after a failed assertion in a test body, so a running scanner is stopped before the
  // members it uses are destroyed.
  void TearDown() override { timers.stop_scanner(-1); }

  std::vector<tq_event> take_all() {
    std::vector<tq_event> all;
    tq_event e{};
    while (events.take(e) == 0)
      all.push_back(e);
    return all;
  }
  // Scans every 20 ms of clock time for `ms`; the tick of the scan in which
  // each event came.
  std::vector<platform::Tick> scan_for(int ms) {
    std::vector<platform::Tick> fired;
    // Rounds up to whole scans: 50 ms gives three, at 20, 40 and 60 ms, and leaves the clock 60 ms
    // further on.
    for (int t = 0; t < ms; t += AppTimers::kScanPeriodMs) {
      clock.advance(AppTimers::kScanPeriodMs);
      for (int n = timers.scan(); n > 0; --n)
        fired.push_back(clock.tick());
    }
    return fired;
  }

  TempDir dir;
  lib_logger logger;
  EventQueue events{logger};
  platform::ManualClock clock{1000};
  AppTimers timers{events, logger, clock};
};

TEST_F(TavoTimersTest, FiresInTheFirstScanAfterItsPeriod) {
  // Started at any point between two scans, it fires at most one scan late.
  for (int offset : {0, 7, 19}) {
    SCOPED_TRACE(offset);
    clock.advance(offset);
    const platform::Tick started = clock.tick();
    const auto timer = timers.open(4, 77, 100);
    ASSERT_EQ(timers.start(timer), 0);
    const auto fired = scan_for(200);
    ASSERT_EQ(fired.size(), 1u);
    // An elapsed time equal to the period does not count as expired: the scan at 100 ms passes the
    // timer over and the one at 120 ms fires it.
    EXPECT_GT(fired[0] - started, 100u);
    EXPECT_LE(fired[0] - started, 120u);
    const auto got = take_all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, TQEV_TIMEREXP);
    EXPECT_EQ(got[0].channel, 4);
    EXPECT_EQ(got[0].param, 77);
    EXPECT_EQ(got[0].param2, 0);
    EXPECT_EQ(timers.active_count(), 0u);
    EXPECT_EQ(timers.close(timer), 0);
  }
}

TEST_F(TavoTimersTest, TwoDueInOneScanBothFireNewestFirst) {
  const auto a = timers.open(1, 10, 40);
  const auto b = timers.open(2, 20, 30);
  ASSERT_EQ(timers.start(a), 0);
  ASSERT_EQ(timers.start(b), 0);
  // One jump takes the clock past both periods, 40 and 30, before the first scan, so a single scan
  // has to post both events.
  clock.advance(50);
  EXPECT_EQ(timers.scan(), 2);
  const auto got = take_all();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].param, 20);
  EXPECT_EQ(got[1].param, 10);
}

TEST_F(TavoTimersTest, RestartedEvery50MsItNeverFires) {
  const auto timer = timers.open(0, 1, 100);
  ASSERT_EQ(timers.start(timer), 0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(scan_for(50).empty()) << i;
    ASSERT_EQ(timers.restart(timer), 0);
  }
  // Counted from the last restart, the six scans end at 120 ms, and the sixth is the first one
  // past the period.
  EXPECT_EQ(scan_for(120).size(), 1u);
}

TEST_F(TavoTimersTest, StopRestartAndPeriodChanges) {
  const auto timer = timers.open(0, 1, 100);
  // A restart does not start a timer that is not running.
  ASSERT_EQ(timers.restart(timer), 0);
  EXPECT_TRUE(scan_for(200).empty());
  ASSERT_EQ(timers.start(timer), 0);
  ASSERT_EQ(timers.stop(timer), 0);
  EXPECT_TRUE(scan_for(200).empty());
  // A running timer takes a new period from the next check.
  ASSERT_EQ(timers.start(timer), 0);
  clock.advance(60);
  ASSERT_EQ(timers.change_period(timer, 50), 0);
  // 60 ms have passed since the start, more than the new 50. The change keeps the start time: a
  // fresh count would have 0 ms elapsed here and the scan would return 0.
  EXPECT_EQ(timers.scan(), 1);
  // Fires once per start.
  EXPECT_TRUE(scan_for(200).empty());
}

TEST_F(TavoTimersTest, ClosedAndStaleHandlesAreRefused) {
  const auto closed = timers.open(0, 1, 100);
  ASSERT_EQ(timers.start(closed), 0);
  ASSERT_EQ(timers.close(closed), 0);
  EXPECT_TRUE(scan_for(300).empty());
  EXPECT_TRUE(take_all().empty());

  const auto cleared = timers.open(0, 1, 100);
  timers.clear();
  // A new timer never takes an old handle.
  const auto fresh = timers.open(0, 1, 100);
  EXPECT_NE(fresh, closed);
  EXPECT_NE(fresh, cleared);
  for (const AppTimers::Handle h : {closed, cleared, AppTimers::Handle{0}}) {
    EXPECT_EQ(timers.start(h), -1);
    EXPECT_EQ(timers.stop(h), -1);
    EXPECT_EQ(timers.restart(h), -1);
    EXPECT_EQ(timers.change_period(h, 10), -1);
    EXPECT_EQ(timers.close(h), -1);
  }
  // The timers opened above took no numbers from this counter, which begins at 0.
  EXPECT_EQ(timers.unique_id(), 0);
  EXPECT_EQ(timers.unique_id(), 1);
}

TEST_F(TavoTimersTest, TheScannerThreadPostsAndLogs) {
  logger.configure(dir.path(), kLogDebug);
  timers.set_event_log(true);
  timers.start_scanner();
  const auto timer = timers.open(3, 5, 100);
  ASSERT_EQ(timers.start(timer), 0);
  // The clock does not move by itself, so 101 is the smallest step that takes the timer past its
  // 100 ms. The deadline below uses real time, because the scan now happens on another thread.
  clock.advance(101);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  tq_event e{};
  while (events.take(e) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(e.code, TQEV_TIMEREXP);
  EXPECT_EQ(e.channel, 3);
  // The scanner is stopped before the log is read, so the read does not race with the thread.
  EXPECT_TRUE(timers.stop_scanner(-1));
  EXPECT_NE(read_logs(dir.path()).find("[debug] Event TQEV_TIMEREXP generated."),
            std::string::npos);
}

}  // namespace
}  // namespace kelvane::tavolink
