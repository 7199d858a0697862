/*
 * Checks that a LogListModel drops its oldest lines past nine, and that lines added from worker
 * threads are announced on the model's own thread, each worker's lines in the order it wrote them.
 */
#include <QTest>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_list_model.h"

namespace kelvane::desktop {
namespace {

TEST(LogList, KeepsTheLastNineLines) {
  LogListModel model;
  for (int i = 1; i <= 10; ++i)
    model.AddLogLine("line " + std::to_string(i));
  ASSERT_EQ(model.rowCount(), 9);
  EXPECT_EQ(model.lines().first(), QStringLiteral("line 2"));
  EXPECT_EQ(model.lines().last(), QStringLiteral("line 10"));
}

TEST(LogList, LinesFromOtherThreadsArriveOnTheModelsThreadInOrder) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  LogListModel model;
  std::map<int, std::vector<int>> received;
  bool off_thread = false;
  // No context object is given, so the lambda runs in the thread that emits lineAdded; that is how
  // off_thread can catch a worker emitting.
  QObject::connect(&model, &LogListModel::lineAdded, [&](const QString& line) {
    off_thread = off_thread || QThread::currentThread() != model.thread();
    const QStringList parts = line.split(QLatin1Char(' '));
    received[parts[0].toInt()].push_back(parts[1].toInt());
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&model, t] {
      for (int i = 0; i < kLines; ++i)
        model.AddLogLine(std::to_string(t) + " " + std::to_string(i));
    });
  }
  for (auto& thread : threads)
    thread.join();
  // join only ends the writers. qWaitFor runs this thread's event loop until 4 * 200 = 800 lines
  // are in.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::size_t n = 0;
        for (const auto& [t, lines] : received)
          n += lines.size();
        return n == kThreads * kLines;
      },
      5000));
  EXPECT_FALSE(off_thread);
  // Lines of different threads may mix, so order is checked per thread.
  for (int t = 0; t < kThreads; ++t) {
    std::vector<int> expected(kLines);
    for (int i = 0; i < kLines; ++i)
      expected[i] = i;
    EXPECT_EQ(received[t], expected) << "thread " << t;
  }
  EXPECT_EQ(model.rowCount(), LogListModel::kMaxLines);
}

}  // namespace
}  // namespace kelvane::desktop
