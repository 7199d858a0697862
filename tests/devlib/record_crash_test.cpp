// A recording whose process is killed outright (SIGKILL) in the middle of a
// call: the real libtavolink records a simulated box's voice on 127/8 in a
// process of its own (crash_recorder), the test kills it once the file holds
// a few seconds, and sox, an independent reader, reads what was left.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boxsim/simulator.h"
#include "boxsim/voice_source.h"
#include "tavolink.h"
#include "temp_dir.h"

extern char** environ;

namespace kelvane::tavolink {
namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

constexpr int kRate = 8000;
// Seconds of audio the file holds on disk before the kill.
constexpr int kSecondsBeforeKill = 3;

struct Format {
  const char* name;
  int code;
  std::size_t header_bytes;
  std::size_t block_bytes;
  std::size_t block_samples;
};

std::ostream& operator<<(std::ostream& out, const Format& f) {
  return out << f.name;
}

std::uintmax_t bytes_in(const fs::path& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

// What a shell command prints on its standard output, and its exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {out, -1};
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    out += buffer;
  return {out, ::pclose(pipe)};
}

// The recording process, with a pipe on its standard input that ends it if
// the test goes away before killing it.
class RecorderProcess {
 public:
  RecorderProcess(const fs::path& ini, int channel, const fs::path& file, int code) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    const std::string channel_text = std::to_string(channel);
    const std::string code_text = std::to_string(code);
    const std::string ini_text = ini.string();
    const std::string file_text = file.string();
    char* const argv[] = {
        const_cast<char*>(KELVANE_CRASH_RECORDER), const_cast<char*>(ini_text.c_str()),
        const_cast<char*>(channel_text.c_str()),   const_cast<char*>(file_text.c_str()),
        const_cast<char*>(code_text.c_str()),      nullptr};
    if (posix_spawn(&pid_, KELVANE_CRASH_RECORDER, &actions, nullptr, argv, environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    stdin_ = fds[1];
  }
  ~RecorderProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RecorderProcess(const RecorderProcess&) = delete;
  RecorderProcess& operator=(const RecorderProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Still running (an early exit would be a failure to record).
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    ADD_FAILURE() << "crash_recorder ended on its own, status " << status;
    return false;
  }
  // Kills the process outright; true when SIGKILL is what ended it.
  bool kill() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return got > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

class RecordCrash : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    boxsim::BoxConfig config;
    config.channel_types = {3, 3};
    config.status_report_ms = 0;
    config.status_block_ms = 0;
    ASSERT_FALSE(sim_.add_box(config));
    sim_.box(0).set_voice(-1, boxsim::VoiceSource::tone(440));
    ASSERT_FALSE(sim_.start());
    fs::create_directory(dir_ / "LibLogs");
    const platform::Endpoint at = sim_.box(0).control_endpoint();
    write_file(dir_ / "tavo.ini",
               "[General]\nHeartTimeoutMs=30000\n[LocalIP]\nIP=127.0.0.1\nPort=0\n"
               "PortLargeData=0\n[Network]\nConnMode=1\nCount=1\nIP1=" +
                   at.address_text() + "\nPort1=" + std::to_string(at.port) +
                   "\nBoard1ChanCount=2\nBoard1Chan1Type=3\nBoard1Chan2Type=3\n");
  }

  TempDir dir_;
  boxsim::Simulator sim_;
};

TEST_P(RecordCrash, KilledRecordingReadsBackToWithinASecondOfWhatIsOnDisk) {
  const Format& f = GetParam();
  const fs::path wav = dir_ / "killed.wav";
  RecorderProcess recorder(dir_ / "tavo.ini", 0, wav, f.code);
  ASSERT_TRUE(recorder.started());

  const std::size_t wanted =
      f.header_bytes + kSecondsBeforeKill * kRate / f.block_samples * f.block_bytes;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (bytes_in(wav) < wanted) {
    ASSERT_TRUE(recorder.running());
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file did not grow";
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(recorder.kill());

  const std::uintmax_t size = bytes_in(wav);
  ASSERT_GE(size, wanted);
  const std::uintmax_t blocks = (size - f.header_bytes) / f.block_bytes;
  const double on_disk = static_cast<double>(blocks * f.block_samples) / kRate;

  const std::string path = "'" + wav.string() + "'";
  const auto [duration_text, soxi_status] = run("soxi -D " + path + " 2>&1");
  ASSERT_EQ(soxi_status, 0) << duration_text;
  const double duration = std::stod(duration_text);
  EXPECT_GE(duration, on_disk - 1.0 - 1e-6) << "on disk " << on_disk << " s";
  // The header never counts audio that is not there.
  EXPECT_LE(duration, on_disk + 1e-6);

  // sox decodes all the header counts, without a warning or an error.
  const fs::path raw = dir_ / "decoded.raw";
  const auto [messages, sox_status] =
      run("sox -V2 " + path + " -t raw -e signed-integer -b 16 '" + raw.string() + "' 2>&1");
  EXPECT_EQ(sox_status, 0) << messages;
  EXPECT_EQ(messages, "");
  EXPECT_NEAR(static_cast<double>(bytes_in(raw)) / 2 / kRate, duration, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordCrash,
                         ::testing::Values(Format{"Alaw", TQ_RECFMT_ALAW, 58, 1, 1},
                                           Format{"Gsm", TQ_RECFMT_GSM610, 60, 65, 320}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::tavolink
