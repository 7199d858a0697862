// A stop from the system (SIGTERM, SIGINT) while a modal dialog waits for an
// answer: the dialog closes, the program leaves in order, and the start-up
// goes no further. In the window, and in the real program.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common_dialogs.h"
#include "desktop_fixture.h"
#include "qt_text.h"
#include "sel_lang_form.h"
#include "termination_signals.h"

namespace kelvane::desktop::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Hides `dialog` after the deadline, so that a failing test ends.
void HideAfterDeadline(QWidget& dialog, bool& timed_out) {
  QTimer::singleShot(kDeadlineMs, &dialog, [&dialog, &timed_out] {
    if (!dialog.isVisible()) return;
    timed_out = true;
    dialog.hide();
  });
}

const char* SignalName(int signal) {
  return signal == SIGTERM ? "SIGTERM" : "SIGINT";
}

class TerminationTest : public DesktopTest, public ::testing::WithParamInterface<int> {
 protected:
  // The program's wiring of the stop from the system.
  void Wire(MainWindow& window) {
    QObject::connect(&termination_, &TerminationSignals::terminationRequested, &window,
                     &MainWindow::EndSession);
  }

  TerminationSignals termination_;
  bool timed_out_ = false;
};

TEST_P(TerminationTest, AMessageBoxClosesAndTheProgramLeavesInOrder) {
  auto window = MakeWindow();
  Wire(*window);
  window->show();
  ASSERT_THAT(journal_, Contains("StartWebServer"));
  MsgForm& message = window->Msg();
  WhenShown(message, [this] { std::raise(GetParam()); });
  HideAfterDeadline(message, timed_out_);
  message.ShowModal(QStringLiteral("caption"), QStringLiteral("text"));
  EXPECT_FALSE(timed_out_);
  EXPECT_FALSE(message.isVisible());
  EXPECT_TRUE(window->HasLeft());
  EXPECT_THAT(journal_, Contains("StopWebServer"));
}

TEST_P(TerminationTest, TheLanguageChoiceAtStartClosesAndTheStartGoesNoFurther) {
  language_choice_ = true;
  auto window = MakeWindow();
  Wire(*window);
  SelLangForm& choice = window->SelLang();
  bool shown = false;
  WhenShown(choice, [this, &shown] {
    shown = true;
    std::raise(GetParam());
  });
  HideAfterDeadline(choice, timed_out_);
  window->show();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(timed_out_);
  EXPECT_FALSE(choice.isVisible());
  EXPECT_FALSE(window->Msg().isVisible());
  EXPECT_TRUE(window->HasLeft());
  EXPECT_THAT(journal_, Not(Contains("StartWebServer")));
  // Nobody chose: the choice shows again at the next start.
  EXPECT_TRUE(state_->SystemSettings.get()->CommonInfo.ShowLangSelAtStart);
  EXPECT_TRUE(state_->SystemSettings.get()->CommonInfo.LangName.empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(SignalName(info.param));
                         });

std::string SystemLog(const std::filesystem::path& home) {
  std::string log;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(home / "Logs", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    log += text.str();
  }
  return log;
}

// The real program on Qt's minimal platform, where (as on a display) a fresh
// home folder shows the language choice inside the start-up. The signal
// comes once the program says which home folder it uses: the next event loop
// to run is the dialog's.
class ProgramTerminationTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramTerminationTest, TheLanguageChoiceAtStartEndsWithTheProgram) {
  TempFolder folder;
  const std::filesystem::path home = folder.path() / "home";
  QProcess sorvic;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), ToQString(folder.path().string()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
  env.insert(QStringLiteral("KELVANE_AUDIO"), QStringLiteral("null"));
  sorvic.setProcessEnvironment(env);
  sorvic.setProgram(QStringLiteral(SORVIC_PROGRAM));
  sorvic.setArguments({QStringLiteral("--home"), ToQString(home.string())});
  QByteArray output;
  sorvic.start();
  ASSERT_TRUE(sorvic.waitForStarted(kDeadlineMs));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        output += sorvic.readAllStandardError();
        return output.contains("sorvic: home folder") || sorvic.state() == QProcess::NotRunning;
      },
      30000))
      << output.toStdString();
  ASSERT_EQ(sorvic.state(), QProcess::Running) << output.toStdString();
  ::kill(static_cast<pid_t>(sorvic.processId()), GetParam());
  const bool ended = sorvic.waitForFinished(kDeadlineMs);
  if (!ended) {
    sorvic.kill();
    sorvic.waitForFinished(kDeadlineMs);
  }
  output += sorvic.readAllStandardError();
  ASSERT_TRUE(ended) << output.toStdString();
  EXPECT_EQ(sorvic.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(sorvic.exitCode(), 0) << output.toStdString();
  const std::string log = SystemLog(home);
  // The start-up went no further than the choice, and the stop ran.
  EXPECT_EQ(log.find("启动程序"), std::string::npos) << log;
  EXPECT_NE(log.find("退出程序"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTerminationTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(SignalName(info.param));
                         });

}  // namespace
}  // namespace kelvane::desktop::testing
