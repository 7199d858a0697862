// Playback and web-monitor exports through the C header, as a host sees them.
#include <string>

#include <gtest/gtest.h>

#include "tavolink.h"

namespace {

TEST(MediaExports, NumberPromptFilesFillTheCallersList) {
  tq_index_files files{};
  EXPECT_EQ(tq_make_indexfiles_number(nullptr, &files, "/v"), -1);
  EXPECT_EQ(tq_make_indexfiles_number("", &files, "/v"), -1);
  EXPECT_EQ(tq_make_indexfiles_number("1", nullptr, "/v"), -1);
  // The sign has its own file and 20 is spoken as two, ten, which makes three names. Each is the
  // directory, a slash, the word and .pcm.
  ASSERT_EQ(tq_make_indexfiles_number("-20", &files, "/v"), 0);
  ASSERT_EQ(files.count, 3);
  EXPECT_STREQ(files.names[0], "/v/-.pcm");
  EXPECT_STREQ(files.names[1], "/v/2.pcm");
  EXPECT_STREQ(files.names[2], "/v/ten.pcm");
}

// The -1 results hold only while nothing in the test process has initialised the library. The
// list, gain and digits are real objects, so a null pointer is not what causes the refusal.
TEST(MediaExports, RefusedBeforeInitAndUnsupportedOnes) {
  const tq_index_files list{};
  float gain = 0;
  const char* digits = "1";
  EXPECT_EQ(tq_play_file_async(0, "a.pcm", 0), -1);
  EXPECT_EQ(tq_play_indexfiles_async(0, &list, 0), -1);
  EXPECT_EQ(tq_play_terminate(0), -1);
  EXPECT_EQ(tq_play_state(0), -1);
  EXPECT_EQ(tq_play_buf_start(-1, 1), -1);
  EXPECT_EQ(tq_play_buf_async(0, "x", 1), -1);
  EXPECT_EQ(tq_play_buf_sync(0, "x", 1), -1);
  EXPECT_EQ(tq_play_buf_finish(0), -1);
  EXPECT_EQ(tq_play_set(0, &digits), -1);
  EXPECT_EQ(tq_play_set_gain(0, 1.0f), -1);
  EXPECT_EQ(tq_play_get_gain(0, &gain), -1);
  EXPECT_EQ(tq_play_file_sync(0, "a.pcm", 0), -1);
  EXPECT_EQ(tq_play_voxfile_async(0, "a.pcm", 0), -1);
  EXPECT_EQ(tq_play_voxfile_sync(0, "a.pcm", 0), -1);
}

TEST(MediaExports, WebMonitorTablesCheckTheirRanges) {
  // Starting the monitor is refused, yet the table setters below work without it, so a host can
  // fill the tables first.
  EXPECT_EQ(tq_start_webmon(0), -100);
  EXPECT_EQ(tq_set_webmon_colcount(-1), -1);
  // A count above the 15 kept columns is accepted; the limit shows only when a column is
  // addressed.
  EXPECT_EQ(tq_set_webmon_colcount(20), 0);
  // 15 columns kept: 14 is the last.
  EXPECT_EQ(tq_set_webmon_colwidthalgin(14, 80, 1), 0);
  EXPECT_EQ(tq_set_webmon_colwidthalgin(15, 80, 1), -1);
  EXPECT_EQ(tq_set_webmon_colwidthalgin(-1, 80, 1), -1);
  EXPECT_EQ(tq_set_webmon_colwidthalgin(0, -1, 1), -1);
  // Row -1 is valid beside rows 0 to 959, so -2 is the first one refused below and 960 the first
  // above. Column, text and row errors have separate codes: -1, -2 and -3.
  EXPECT_EQ(tq_set_webmon_colinfo(-1, 0, "Line"), 0);
  EXPECT_EQ(tq_set_webmon_colinfo(959, 14, "x"), 0);
  EXPECT_EQ(tq_set_webmon_colinfo(0, 15, "x"), -1);
  EXPECT_EQ(tq_set_webmon_colinfo(0, -1, "x"), -1);
  EXPECT_EQ(tq_set_webmon_colinfo(0, 0, nullptr), -2);
  EXPECT_EQ(tq_set_webmon_colinfo(-2, 0, "x"), -3);
  EXPECT_EQ(tq_set_webmon_colinfo(960, 0, "x"), -3);
  EXPECT_EQ(tq_set_webmon_usercount(-1), -1);
  // The accepted count of 500 does not widen the table: user 100 is still refused below.
  EXPECT_EQ(tq_set_webmon_usercount(500), 0);
  EXPECT_EQ(tq_set_webmon_username(0, std::string(58, 'n').c_str(), 0, 0, 1, 0), 0);
  // A name of 58 characters is the longest taken; a longer one is refused, not cut.
  EXPECT_EQ(tq_set_webmon_username(0, std::string(59, 'n').c_str(), 0, 0, 1, 0), -3);
  EXPECT_EQ(tq_set_webmon_username(100, "a", 0, 0, 1, 0), -1);
  EXPECT_EQ(tq_set_webmon_username(-1, "a", 0, 0, 1, 0), -1);
  EXPECT_EQ(tq_set_webmon_username(0, nullptr, 0, 0, 1, 0), -2);
  const std::string rights(200, 'r');
  EXPECT_EQ(tq_set_webmon_userright(0, rights.c_str(), 999), 0);
  EXPECT_EQ(tq_set_webmon_userright(-1, "rw", 2), -1);
  EXPECT_EQ(tq_set_webmon_userright(0, nullptr, 2), -2);
  EXPECT_EQ(tq_finish_webmon_userinfo(), 0);
  tq_webmon_userlog entry{};
  EXPECT_EQ(tq_get_webmon_userlog(nullptr), -2);
  EXPECT_EQ(tq_get_webmon_userlog(&entry), -1);
}

TEST(MediaExports, SmsAndSpeechBeforeInit) {
  EXPECT_EQ(tq_send_sms_async(0, "1", "x", 0, 0), -1);
  EXPECT_EQ(tq_query_sms_async(0, 0), -1);
  EXPECT_EQ(tq_read_sms_async(0, 1, 0), -1);
  EXPECT_EQ(tq_del_sms_async(0, 1, 0), -1);
  EXPECT_EQ(tq_get_recv_smsinfo(), -1);
  tq_recv_smsinfo info{};
  // The null check comes before the check for an initialised library, so null gives -3 and a real
  // structure -1.
  EXPECT_EQ(tq_get_smsinfo_async(nullptr), -3);
  EXPECT_EQ(tq_get_smsinfo_async(&info), -1);
  tq_sms_ssr_info report{};
  EXPECT_EQ(tq_get_sms_ssr(nullptr), -3);
  EXPECT_EQ(tq_get_sms_ssr(&report), -1);
  char text[300] = {};
  // The conversion needs no initialised library. It reads four hex digits for each character: 0041
  // is A and 0042 is B.
  EXPECT_EQ(tq_convert_unicode_to_gb2132(text, "00410042"), 0);
  EXPECT_STREQ(text, "AB");
  EXPECT_EQ(tq_convert_unicode_to_gb2132(nullptr, "0041"), -1);
  EXPECT_EQ(tq_ttsplay_async(0, "hi", 0), -1);
  EXPECT_EQ(tq_ttsplay_terminate(0), -1);
}

}  // namespace
