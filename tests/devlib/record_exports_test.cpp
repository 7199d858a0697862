// The recording exports through the C header only, as a host sees them.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tavolink.h"
#include "temp_dir.h"

namespace {

using kelvane::tavolink::testing_support::read_file;
using kelvane::tavolink::testing_support::TempDir;
using kelvane::tavolink::testing_support::write_file;

// Each test gets a config file for one box with two channels; tq_init is left to the tests, since
// one of them needs the calls before it.
class RecordExports : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "tavo.ini", "[Network]\nCount=1\nIP1=127.0.0.1\nBoard1ChanCount=2\n");
    ASSERT_EQ(tq_set_cfgfile((dir / "tavo.ini").c_str()), 0);
  }
  // Has to return 0 also where the test has already released the library itself.
  void TearDown() override { EXPECT_EQ(tq_release(), 0); }

  std::string path(const char* name) { return (dir / name).string(); }

  TempDir dir;
};

TEST_F(RecordExports, RefusedBeforeInitAndForChannelsNotOpen) {
  for (int pass = 0; pass < 2; ++pass) {
    // First before tq_init, then for channel 1, which is never opened.
    const int ch = pass;
    char buf[320];
    float gain = 0;
    const tq_record_options options{nullptr, 0, 0};
    EXPECT_EQ(tq_record_file_async(ch, path("a.wav").c_str(), TQ_RECFMT_ALAW), -1);
    EXPECT_EQ(tq_record_file_sync(ch, path("a.wav").c_str(), TQ_RECFMT_ALAW), -1);
    EXPECT_EQ(tq_record_voxfile_async(ch, path("a.vox").c_str(), TQ_RECFMT_ALAW), -1);
    EXPECT_EQ(tq_record_voxfile_sync(ch, path("a.vox").c_str(), TQ_RECFMT_ALAW), -1);
    EXPECT_EQ(tq_record_buf_start(ch, TQ_RECFMT_ALAW), -1);
    EXPECT_EQ(tq_record_buf_sync(ch, buf, sizeof buf), -1);
    EXPECT_EQ(tq_record_buf_async(ch, buf, sizeof buf), -1);
    EXPECT_EQ(tq_record_buf_finish(ch), -1);
    EXPECT_EQ(tq_record_state(ch), -1);
    EXPECT_EQ(tq_record_terminate(ch), -1);
    EXPECT_EQ(tq_record_terminate_sync(ch), -1);
    EXPECT_EQ(tq_record_set(ch, &options), -1);
    EXPECT_EQ(tq_record_set_gain(ch, 3.0f), -1);
    EXPECT_EQ(tq_record_get_gain(ch, &gain), -1);
    // Initialised at the end of the first pass, so the second repeats the same calls on a running
    // library in which channel 0 alone is open.
    if (pass == 0) {
      ASSERT_EQ(tq_init(0, 1005), 0);
      ASSERT_EQ(tq_open(0), 0);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(path("a.wav")));
}

TEST_F(RecordExports, InitMakesRoomForEveryRecordingFile) {
  ASSERT_EQ(tq_init(0, 1005), 0);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The soft limit cannot go above the hard one, so with a hard limit of 1024 no more than 1024 is
  // asked for.
  EXPECT_GE(limit.rlim_cur, std::min<rlim_t>(4096, limit.rlim_max));
}

TEST_F(RecordExports, ReleaseClosesARunningRecording) {
  ASSERT_EQ(tq_init(0, 1005), 0);
  ASSERT_EQ(tq_open(0), 0);
  EXPECT_EQ(tq_record_state(0), 0);
  EXPECT_EQ(tq_record_terminate_sync(0), 0);
  const std::string file = path("a.wav");
  // A null path is refused and leaves the channel idle, so the start after it succeeds.
  ASSERT_EQ(tq_record_file_async(0, nullptr, TQ_RECFMT_ALAW), -1);
  ASSERT_EQ(tq_record_file_async(0, file.c_str(), TQ_RECFMT_ULAW | TQ_RECFLAG_AGC), 0);
  EXPECT_EQ(tq_record_state(0), 2);
  EXPECT_EQ(tq_record_set_gain(0, -6.0f), 0);
  float gain = 0;
  EXPECT_EQ(tq_record_get_gain(0, &gain), 0);
  EXPECT_EQ(gain, -6.0f);

  EXPECT_EQ(tq_release(), 0);
  const std::string bytes = read_file(file);
  // No voice came, so the file is the 58-byte header alone; finding it complete shows that the
  // release finished the recording.
  ASSERT_EQ(bytes.size(), 58u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // After the release a channel answers as it did before tq_init.
  EXPECT_EQ(tq_record_state(0), -1);
}

}  // namespace
