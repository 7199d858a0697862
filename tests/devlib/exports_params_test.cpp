// Parameter, timer, VOX and audio exports through the C header only.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tavolink.h"
#include "temp_dir.h"

namespace {

using kelvane::tavolink::testing_support::TempDir;
using kelvane::tavolink::testing_support::write_file;

// Every test here gets a configuration with one board of two channels on the loopback address.
// TearDown expects tq_release to return 0 even when the test never called tq_init.
class TavoParamExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The [VOX] values are not what tq_getvox reports after init: VoxAndInformation reads about
    // -40 dB and 1000 ms.
    write_file(dir / "tavo.ini",
               "[Network]\nCount=1\nIP1=127.0.0.1\nBoard1ChanCount=2\n"
               "[VOX]\nOnLevel=-1\nRunOn=1500\n");
    ASSERT_EQ(tq_set_cfgfile((dir / "tavo.ini").c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(tq_release(), 0); }

  TempDir dir;
};

// The refusal code depends on the call: tq_get_ch_param and tq_mictalk give -2 where the others
// give -1. The two terminate calls return 0, since there is nothing to stop.
TEST_F(TavoParamExportsTest, BeforeInitEveryBoardAndChannelIsRefused) {
  std::int32_t v = 0;
  char text[100];
  tq_timer* timer = nullptr;
  EXPECT_EQ(tq_get_bd_param(0, TQ_BDPARAM_IPADDR, text), -1);
  EXPECT_EQ(tq_get_ch_param(0, TQ_CHPARAM_LEVEL, &v), -2);
  EXPECT_EQ(tq_get_bd_sernum(0, text), -1);
  EXPECT_EQ(tq_timer_open(&timer, 0, 1, 100), -1);
  EXPECT_EQ(tq_aud_monitor_async(0, 0), -1);
  EXPECT_EQ(tq_aud_monitor_terminate(0), 0);
  EXPECT_EQ(tq_mictalk(0, 0), -2);
  EXPECT_EQ(tq_mictalk_terminate(0), 0);
  tq_vox_params vox{};
  EXPECT_EQ(tq_getvox(0, &vox), -1);
}

TEST_F(TavoParamExportsTest, TimerHandlesGoStaleWhenClosedOrReleased) {
  ASSERT_EQ(tq_init(0, 1005), 0);
  ASSERT_EQ(tq_open(1), 1);
  tq_timer* closed = nullptr;
  tq_timer* kept = nullptr;
  EXPECT_EQ(tq_timer_open(&closed, 0, 1, 100), -1);  // channel 0 is not open
  ASSERT_EQ(tq_timer_open(&closed, 1, 1, 100), 0);
  ASSERT_EQ(tq_timer_open(&kept, 1, 2, 100), 0);
  ASSERT_EQ(tq_timer_start(closed), 0);
  ASSERT_EQ(tq_timer_close(closed), 0);
  EXPECT_EQ(tq_timer_close(closed), -1);
  EXPECT_EQ(tq_timer_start(closed), -1);
  EXPECT_EQ(tq_timer_start(nullptr), -1);
  ASSERT_EQ(tq_timer_start(kept), 0);

  // The timer is still started at release. A second tq_init must not make the old handle valid
  // again.
  ASSERT_EQ(tq_release(), 0);
  ASSERT_EQ(tq_init(0, 1005), 0);
  EXPECT_EQ(tq_timer_restart(kept), -1);
  EXPECT_EQ(tq_timer_close(kept), -1);
}

TEST_F(TavoParamExportsTest, VoxAndInformation) {
  ASSERT_EQ(tq_init(0, 1005), 0);
  ASSERT_EQ(tq_open(0), 0);
  tq_vox_params vox{};
  ASSERT_EQ(tq_getvox(0, &vox), 0);
  EXPECT_NEAR(vox.on_level_db, -40.0, 0.1);
  EXPECT_EQ(vox.run_on_ms, 1000);
  // NaN is refused with -2, while a channel that is not open gives -1 further down.
  vox.on_level_db = std::nanf("");
  EXPECT_EQ(tq_setvox(0, &vox), -2);
  vox.on_level_db = -20.0f;
  vox.run_on_ms = 1500;
  ASSERT_EQ(tq_setvox(0, &vox), 0);
  ASSERT_EQ(tq_getvox(0, &vox), 0);
  EXPECT_NEAR(vox.on_level_db, -20.0, 0.01);
  // The run-on reads back 20 ms shorter than it was set: 1500 becomes 1480.
  EXPECT_EQ(vox.run_on_ms, 1480);
  EXPECT_EQ(tq_setvox(1, &vox), -1);  // not open

  std::int32_t v = 0;
  // Board 99 does not exist, yet the application mode is answered because it belongs to the
  // library, not to a board. The 5 comes from the code 1005 given to tq_init.
  ASSERT_EQ(tq_get_bd_param(99, TQ_BDPARAM_APPMODE, &v), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(tq_get_bd_param(99, TQ_BDPARAM_IPADDR, &v), -1);
  char text[100];
  ASSERT_EQ(tq_get_bd_param(0, TQ_BDPARAM_IPADDR, text), 0);
  EXPECT_STREQ(text, "127.0.0.1");
  ASSERT_EQ(tq_get_drivername(text), 0);
  EXPECT_STREQ(text, "tqboard");
  EXPECT_EQ(tq_write_callinfo("x", text), -1);
  EXPECT_EQ(tq_makecall_async(0, "1", 0), -1);
  EXPECT_EQ(tq_flush_digits(0), 0);
  EXPECT_EQ(tq_flush_digits(1), -1);
}

}  // namespace
