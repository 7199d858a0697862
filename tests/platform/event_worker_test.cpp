/*
 * Runs events and workers with real threads, from the first wait or start to the final join.
 * Progress made by another thread is seen through atomics polled by `eventually`, so a lost signal
 * mostly shows as a failed check. A worker body watches a running flag, and one that blocks also
 * needs the wake callback passed to `start`, since clearing the flag alone would not end its wait.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/event.h"
#include "platform/worker.h"

namespace kelvane::platform {
namespace {

using std::chrono::steady_clock;

// Polls `done` until it holds or five seconds have passed.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
  Event event(Event::Reset::kAuto);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      event.wait();
      ++released;
    });
  }
  // Each round sees its waiter released before the next set. An auto-reset event is either set or
  // not and keeps no count, so two quick sets could merge and leave a thread blocked in the join
  // below.
  for (int expected = 1; expected <= 3; ++expected) {
    event.set();
    ASSERT_TRUE(eventually([&] { return released.load() >= expected; }));
    // Only the set just made was consumed, by one waiter.
    EXPECT_EQ(released.load(), expected);
    EXPECT_FALSE(event.is_set());
  }
  for (auto& t : waiters)
    t.join();
  EXPECT_FALSE(event.wait(0));
}

TEST(EventTest, ManualResetStaysSetAndReleasesEveryWaiter) {
  Event event(Event::Reset::kManual);
  std::vector<std::thread> waiters;
  std::atomic<int> released{0};
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      event.wait();
      ++released;
    });
  }
  event.set();
  for (auto& t : waiters)
    t.join();
  EXPECT_EQ(released.load(), 3);
  // A successful wait leaves a manual-reset event set; it takes `reset` to make the next wait
  // fail.
  EXPECT_TRUE(event.wait(0));
  EXPECT_TRUE(event.is_set());
  event.reset();
  EXPECT_FALSE(event.wait(0));
}

TEST(EventTest, WaitTimesOutWhenNotSet) {
  Event event(Event::Reset::kAuto);
  const auto start = steady_clock::now();
  EXPECT_FALSE(event.wait(30));
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(30));

  Event initially(Event::Reset::kAuto, true);
  // The first wait uses up the initial set, so the second finds nothing and returns false at once.
  EXPECT_TRUE(initially.wait(0));
  EXPECT_FALSE(initially.wait(0));
}

TEST(WorkerTest, StopClearsFlagWakesAndJoins) {
  Worker worker;
  Event wake(Event::Reset::kAuto);
  std::atomic<bool> started{false};
  std::string name;
  worker.start(
      "kelvane-recorder-thread",
      [&](const std::atomic<bool>& running) {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        // A plain string is enough: it is written before the atomic `started` is stored, and the
        // test reads it after seeing that store.
        name = buffer;
        started = true;
        while (running)
          wake.wait();
      },
      [&] { wake.set(); });
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  EXPECT_TRUE(worker.running());
  EXPECT_TRUE(worker.stop(5000));
  EXPECT_FALSE(worker.running());
  // Linux keeps 15 characters of a thread name plus the ending null, so the longer name has to be
  // cut to fit.
  EXPECT_EQ(name, "kelvane-recorde");
  EXPECT_TRUE(worker.stop());  // a second stop has nothing to do
}

TEST(WorkerTest, BoundedStopOfStuckBodyReportsFalseAndDetaches) {
  // Both events sit outside the inner block because the detached body still uses them by reference
  // after the worker is destroyed.
  Event release(Event::Reset::kManual);
  Event finished(Event::Reset::kManual);
  {
    Worker worker;
    worker.start("stuck", [&](const std::atomic<bool>&) {
      release.wait();  // ignores the running flag
      finished.set();
    });
    EXPECT_FALSE(worker.stop(20));
    EXPECT_FALSE(worker.running());
    // The worker goes away while its detached thread still runs.
  }
  release.set();
  EXPECT_TRUE(finished.wait(5000));
}

TEST(WorkerTest, BodyThatThrowsEndsQuietly) {
  Worker worker;
  // An exception that leaves a thread's function ends the whole process, so the worker has to
  // catch it for this test to go on.
  worker.start("thrower", [](const std::atomic<bool>&) { throw std::runtime_error("boom"); });
  EXPECT_TRUE(worker.stop(5000));
}

TEST(WorkerTest, PeriodicRunsRepeatedlyAndStopEndsTheWait) {
  Worker worker;
  std::atomic<int> runs{0};
  worker.start_periodic("tick", 1, [&] { ++runs; });
  ASSERT_TRUE(eventually([&] { return runs.load() >= 3; }));
  EXPECT_TRUE(worker.stop(5000));

  // A long period: stop must not wait for it to run out.
  runs = 0;
  // The period is one hour, yet a run is expected within five seconds: the first run comes before
  // the first wait.
  worker.start_periodic("slow", 3600 * 1000, [&] { ++runs; });
  ASSERT_TRUE(eventually([&] { return runs.load() == 1; }));
  EXPECT_TRUE(worker.stop(5000));
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace kelvane::platform
