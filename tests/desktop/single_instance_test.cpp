/*
 * Checks that one program instance per runtime folder holds the lock, both inside the test process
 * and with the real program as a child. The in-process test starts several SingleInstance objects
 * on one folder and counts the restore signals that reach the first. The child-process tests point
 * the program at a temporary folder, wait until its start line appears in the log under home/Logs,
 * then kill or terminate it. What it leaves behind is then examined: the lock file, the exit
 * status and the log.
 */
#include "single_instance.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <signal.h>

#include "desktop_fixture.h"
#include "qt_text.h"

namespace kelvane::desktop::testing {
namespace {

const QString kProgram = QStringLiteral("/opt/sorvic/sorvic");

TEST(SingleInstance, ASecondStartShowsTheFirstAndACopyElsewhereEndsSilently) {
  TempFolder folder;
  const QString dir = ToQString(folder.path().string());
  SingleInstance first(dir, kProgram);
  ASSERT_TRUE(first.Start());
  QSignalSpy restores(&first, &SingleInstance::restoreRequested);

  SingleInstance copy(dir, QStringLiteral("/elsewhere/sorvic"));
  EXPECT_FALSE(copy.Start());
  SingleInstance second(dir, kProgram);
  EXPECT_FALSE(second.Start());
  ASSERT_TRUE(QTest::qWaitFor([&restores] { return restores.count() >= 1; }, kDeadlineMs));
  // The copy's request came first and was ignored; a third start shows it again.
  SingleInstance third(dir, kProgram);
  EXPECT_FALSE(third.Start());
  ASSERT_TRUE(QTest::qWaitFor([&restores] { return restores.count() >= 2; }, kDeadlineMs));
  // Three starts were turned away but only two signals may arrive. Waiting for the third start's
  // signal gives an earlier request from the copy time to show up, so a wrongly accepted one would
  // make this 3.
  EXPECT_EQ(restores.count(), 2);
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing Logs folder sets ec and ends the loop at once, giving an empty text. Started can
// therefore poll before the program has created the folder.
std::string SystemLog(const TempFolder& folder) {
  std::string log;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.path() / "home" / "Logs", ec), end;
       !ec && it != end; it.increment(ec))
    log += ReadAll(it->path());
  return log;
}

class SorvicProcess {
 public:
  explicit SorvicProcess(const TempFolder& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Dir(folder));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVANE_AUDIO"), QStringLiteral("null"));
    // Without a display the locale picks the language; the log lines below are Chinese.
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    // LANG decides the message language only while LC_ALL and LC_MESSAGES are unset, as both
    // outrank it.
    env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    process_.setProcessEnvironment(env);
    process_.setProgram(QStringLiteral(SORVIC_PROGRAM));
    process_.setArguments({QStringLiteral("--home"), Dir(folder) + QStringLiteral("/home")});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  // A failed ASSERT leaves the test early, so the child is killed here, before the TempFolder
  // declared ahead of it is removed.
  ~SorvicProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kDeadlineMs);
    }
  }
  static QString Dir(const TempFolder& folder) { return ToQString(folder.path().string()); }

  QProcess process_;
};

// The program is up once its start lines are in the system log. (Probing the
// lock instead would hold it for a moment and could turn the program away.)
bool Started(const TempFolder& folder) {
  return QTest::qWaitFor(
      [&folder] { return SystemLog(folder).find("启动程序") != std::string::npos; }, 30000);
}

TEST(SingleInstance, AKilledInstanceDoesNotBlockTheNextStart) {
  TempFolder folder;
  SorvicProcess sorvic(folder);
  sorvic.process_.start();
  ASSERT_TRUE(sorvic.process_.waitForStarted(kDeadlineMs));
  ASSERT_TRUE(Started(folder));
  ::kill(static_cast<pid_t>(sorvic.process_.processId()), SIGKILL);
  ASSERT_TRUE(sorvic.process_.waitForFinished(kDeadlineMs));
  // SIGKILL lets no cleanup run, so the lock file stays. The next start has to succeed despite it,
  // in the same folder the child got as XDG_RUNTIME_DIR.
  ASSERT_TRUE(std::filesystem::exists(folder.path() / "sorvic.lock"));

  SingleInstance next(SorvicProcess::Dir(folder), kProgram);
  EXPECT_TRUE(next.Start());
}

TEST(SingleInstance, TerminationRunsTheOrderlyShutdown) {
  TempFolder folder;
  SorvicProcess sorvic(folder);
  sorvic.process_.start();
  ASSERT_TRUE(sorvic.process_.waitForStarted(kDeadlineMs));
  ASSERT_TRUE(Started(folder));
  sorvic.process_.terminate();
  ASSERT_TRUE(sorvic.process_.waitForFinished(30000));
  // On Unix terminate() sends SIGTERM. A process that dies of the signal reports CrashExit, so
  // NormalExit shows that the program handled it and left by itself.
  EXPECT_EQ(sorvic.process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(sorvic.process_.exitCode(), 0);
  EXPECT_NE(SystemLog(folder).find("退出程序"), std::string::npos);
}

}  // namespace
}  // namespace kelvane::desktop::testing
