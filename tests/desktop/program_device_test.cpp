// The sorvic program on the real device library against a simulated box on
// 127.0.0.1: the stop from the system files the call under way.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "boxsim/simulator.h"
#include "core/config/settings.h"
#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"
#include "one_box_tavo_ini.h"
#include "qt_text.h"
#include "temp_home.h"

namespace kelvane::desktop {
namespace {

using namespace std::chrono_literals;
// Milliseconds, for the QProcess waits and the poll for a wave file; the login wait below uses the
// same 30 seconds as a chrono literal.
constexpr int kWaitMs = 30000;

// Whether a wave file lies anywhere under `folder`.
bool HasWaveFile(const std::filesystem::path& folder) {
  // With an error_code, a folder that is not there yet ends the loop before its first step instead
  // of throwing, so the test can poll before the program has made Data.
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().extension() == ".wav") return true;
  return false;
}

long long CallRecords(const std::filesystem::path& home) {
  auto db = core::OpenSqliteFile(core::ResolveCallLogDbPath(home, core::Settings{}.DBInfo));
  // Stays -1 when the database does not open, so that failure cannot read as an empty table.
  long long n = -1;
  if (db) *db << "select count(*) from CallLogTable", soci::into(n);
  return n;
}

TEST(ProgramDeviceTest, TheStopFromTheSystemFilesTheCallUnderWay) {
  // Counted from zero on the box and from one in the ini file: channel 1 is set up by [Line2].
  constexpr int c = 1;
  core::testing::TempHome folder;
  const std::filesystem::path home = folder.path() / "home";
  boxsim::Simulator sim;
  boxsim::BoxConfig config;
  config.channel_types = {3, 3, 3, 3};
  ASSERT_FALSE(sim.add_box(config));
  ASSERT_FALSE(sim.start());
  folder.Write("home/tavo.ini",
               core::testing::OneBoxTavoIni(sim.box(0).control_endpoint(), 4, 30000));
  // Any length is kept, so the call need not last.
  folder.Write("home/System/linepro.ini",
               "[Line" + std::to_string(c + 1) + "]\nMinRecfileLen=00:00:00\n");

  QProcess sorvic;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), ToQString(folder.path().string()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("KELVANE_AUDIO"), QStringLiteral("null"));
  sorvic.setProcessEnvironment(env);
  sorvic.setProgram(QStringLiteral(SORVIC_PROGRAM));
  sorvic.setArguments({QStringLiteral("--home"), ToQString(home.string())});
  sorvic.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sorvic.start();
  ASSERT_TRUE(sorvic.waitForStarted(kWaitMs));

  ASSERT_TRUE(sim.box(0).wait_logged_in(true, 30s));
  sim.box(0).run(c, boxsim::Script().ring(1, 200, 100).off_hook().voice_on());
  // The script has no hang-up step, so once a wave file exists the call is under way and the stop
  // below falls into it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return HasWaveFile(home / "Data"); }, kWaitMs));

  sorvic.terminate();
  ASSERT_TRUE(sorvic.waitForFinished(kWaitMs));
  // On Unix terminate() sends SIGTERM, and a process that died of the signal would report
  // CrashExit here.
  EXPECT_EQ(sorvic.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(sorvic.exitCode(), 0);
  EXPECT_EQ(CallRecords(home), 1);
}

}  // namespace
}  // namespace kelvane::desktop
