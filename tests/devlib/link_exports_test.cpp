// The link and caller-ID exports through the public header, before the
// library is started (what a host sees when it calls too early).
#include <gtest/gtest.h>

#include "tavolink.h"

namespace {

TEST(TavoLinkExports, RefuseNullAndAnUnstartedLibrary) {
  tq_connreq_info request{};
  EXPECT_EQ(tq_get_connreqinfo(nullptr), -1);
  EXPECT_EQ(tq_get_connreqinfo(&request), -1);
  tq_calllognote_info note{};
  EXPECT_EQ(tq_get_editcalllognote_info(nullptr), -3);
  EXPECT_EQ(tq_get_editcalllognote_info(&note), -1);

  char text[128] = "stale";
  EXPECT_EQ(tq_get_callerid(0, text), -1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(tq_get_callerid(0, nullptr), -1);
  EXPECT_EQ(tq_get_callerid2(0, text, 0), -1);
  EXPECT_EQ(tq_get_calleeid(-1, text), -1);
  EXPECT_EQ(tq_get_ch_verifyinfo(0, 1, text), -1);
}

}  // namespace
