// The recorder's own thread: its two ticks, the commands posted to it, its
// stop, a late tick, failures inside it, and a recorder run on it.
#include "core/recorder/recorder_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/devices/device_event_codes.h"
#include "recorder_rig.h"

namespace kelvane::core {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using ::testing::ElementsAre;

constexpr auto kDeadline = 10s;
constexpr TickIntervals kNeverTicks{1h, 1h};

// True once `done` holds; false after kDeadline.
template <class F>
bool Within(F&& done) {
  const auto deadline = Steady::now() + kDeadline;
  while (!done()) {
    if (Steady::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// What ran on which thread, from any thread.
class Journal {
 public:
  void Note(std::string what) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(what));
    threads_.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  int Count(const std::string& what) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(entries_.begin(), entries_.end(), what));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  std::vector<std::thread::id> threads_;
};

TEST(RecorderThreadTest, TicksAtBothPeriodsOnItsOwnThread) {
  Journal journal;
  RecorderThread thread([&] { journal.Note("tick"); }, [&] { journal.Note("second"); },
                        {10ms, 40ms});
  EXPECT_FALSE(thread.Running());
  thread.Start();
  EXPECT_TRUE(thread.Running());
  EXPECT_FALSE(thread.OnThread());
  ASSERT_TRUE(Within([&] { return journal.Count("tick") >= 8 && journal.Count("second") >= 2; }));
  thread.Stop();
  EXPECT_FALSE(thread.Running());
  const auto threads = journal.Threads();
  for (const std::thread::id id : threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, threads.front());
  }
  // The quick tick comes about four times as often as the slow one.
  EXPECT_GT(journal.Count("tick"), journal.Count("second"));
}

TEST(RecorderThreadTest, PostedWorkRunsAtOnceInOrderOnTheThread) {
  Journal journal;
  RecorderThread thread([] {}, [] {}, kNeverTicks);
  thread.Start();
  // No tick is due for an hour: only the post wakes the thread.
  std::atomic<bool> woken{false};
  std::atomic<bool> on_thread{false};
  thread.Post([&] {
    on_thread = thread.OnThread();
    woken = true;
  });
  ASSERT_TRUE(Within([&] { return woken.load(); }));
  EXPECT_TRUE(on_thread.load());

  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    thread.Post([&journal, i] { journal.Note(std::to_string(i)); });
    expected.push_back(std::to_string(i));
  }
  ASSERT_TRUE(Within([&] { return journal.Entries().size() == expected.size(); }));
  EXPECT_EQ(journal.Entries(), expected);
  for (const std::thread::id id : journal.Threads())
    EXPECT_NE(id, std::this_thread::get_id());
}

TEST(RecorderThreadTest, StopRunsWhatWasPostedJoinsAndLeavesPostsToTheCaller) {
  Journal journal;
  RecorderThread thread([] {}, [] {}, kNeverTicks);
  thread.Start();
  std::atomic<bool> release{false};
  // The first command holds the thread while more are posted and the stop is asked.
  thread.Post([&] {
    while (!release.load())
      std::this_thread::yield();
    journal.Note("first");
  });
  thread.Post([&] { journal.Note("second"); });
  std::thread releaser([&] {
    std::this_thread::sleep_for(20ms);
    release = true;
  });
  const auto asked = Steady::now();
  thread.Stop();
  releaser.join();
  // An hour to the next tick, yet the stop returned as soon as the work was done.
  EXPECT_LT(Steady::now() - asked, kDeadline);
  EXPECT_FALSE(thread.Running());
  EXPECT_THAT(journal.Entries(), ElementsAre("first", "second"));

  thread.Post([&] { journal.Note("after"); });
  EXPECT_THAT(journal.Entries(), ElementsAre("first", "second", "after"));
  EXPECT_EQ(journal.Threads().back(), std::this_thread::get_id());

  // It starts again and stops again; a second stop does nothing.
  thread.Start();
  thread.Post([&] { journal.Note("again"); });
  thread.Stop();
  thread.Stop();
  EXPECT_EQ(journal.Entries().back(), "again");
  EXPECT_NE(journal.Threads().back(), std::this_thread::get_id());
}

TEST(RecorderThreadTest, ALateTickIsNotFollowedByABurstOfTheTicksItMissed) {
  constexpr auto kPeriod = 20ms;
  constexpr auto kSlow = 300ms;  // fifteen periods
  std::mutex mutex;
  std::vector<Steady::time_point> starts;
  Steady::time_point slow_end{};
  RecorderThread thread(
      [&] {
        const auto now = Steady::now();
        std::size_t n = 0;
        {
          std::lock_guard lock(mutex);
          starts.push_back(now);
          n = starts.size();
        }
        if (n == 3) {
          std::this_thread::sleep_for(kSlow);  // the slow tick itself
          std::lock_guard lock(mutex);
          slow_end = Steady::now();
        }
      },
      [] {}, {kPeriod, 1h});
  thread.Start();
  ASSERT_TRUE(Within([&] {
    std::lock_guard lock(mutex);
    return starts.size() >= 8;
  }));
  thread.Stop();
  // Catching up would start about fifteen ticks right after the slow one;
  // the next tick waits for the next deadline of the period instead.
  const auto soon = std::count_if(starts.begin() + 3, starts.end(),
                                  [&](Steady::time_point t) { return t - slow_end < kPeriod / 2; });
  EXPECT_LE(soon, 1);
}

TEST(RecorderThreadTest, AFailingTickOrCommandIsReportedAndTheThreadCarriesOn) {
  Journal journal;
  std::atomic<int> ticks{0};
  RecorderThread thread(
      [&] {
        ++ticks;
        throw std::runtime_error("disk gone");
      },
      [] { throw 7; }, {5ms, 10ms},
      [&](std::string_view what) { journal.Note(std::string(what)); });
  thread.Start();
  thread.Post([] { throw std::logic_error("bad command"); });
  thread.Post([&] { journal.Note("next command"); });
  ASSERT_TRUE(Within([&] {
    return ticks.load() >= 3 && journal.Count("next command") == 1 &&
           journal.Count("unknown exception") >= 1;
  }));
  thread.Stop();
  EXPECT_GE(journal.Count("disk gone"), 3);
  EXPECT_EQ(journal.Count("bad command"), 1);
}

// The recorder on its thread: the engine hears the box and records, a
// notification comes on the thread, and the stop files the running call.
TEST(RecorderThreadTest, RecorderOnItsThreadRecordsAndItsShutDownFilesTheRunningCall) {
  testing::RecorderRig rig;
  Recorder& recorder = *rig.recorder;
  recorder.LoadSettings();
  recorder.StartDevices();
  ASSERT_TRUE(
      rig.state->UpdateChannel(1, [](AChanInfo& ch) { ch.StartMode = start_mode::kManual; }));
  RecorderThread thread(recorder, {10ms, 40ms});
  std::atomic<bool> notified_on_thread{false};
  recorder.OnBoardConnectionChanged = [&](int board, bool connected) {
    if (board == 0 && connected) notified_on_thread = thread.OnThread();
  };
  thread.Start();

  // The fake device is the engine's: its events are queued on the thread.
  thread.Post([&rig] { rig.device->push(kEvBoxConnected, 0); });
  ASSERT_TRUE(Within([&] { return rig.state->CopyBoard(0)->Connected; }));
  EXPECT_TRUE(notified_on_thread.load());
  thread.Post([&recorder] { recorder.StartManualRecording(1); });
  ASSERT_TRUE(Within([&] { return rig.state->CopyChannel(1)->RecState == rec_state::kRecording; }));

  rig.clock.advance(5000);  // longer than the shortest record kept
  thread.Stop();
  recorder.ShutDown();
  EXPECT_EQ(rig.CallRecords().size(), 1u);
}

}  // namespace
}  // namespace kelvane::core
