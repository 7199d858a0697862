/*
 * Pins the wording of a free-space label and the rule that decides which strings count as web
 * addresses.
 */
#include <gtest/gtest.h>

#include "free_space_text.h"
#include "web_address.h"

namespace kelvane::desktop {
namespace {

TEST(StatusTexts, FreeSpaceText) {
  EXPECT_EQ(FreeSpaceText("Free:", 1023), "Free: 1023 MB");
  // The unit changes at 1024 MB: 1023 stays a whole number of megabytes, while 1536 / 1024 shows
  // as 1.50.
  EXPECT_EQ(FreeSpaceText("Free:", 1024), "Free: 1.00 GB");
  EXPECT_EQ(FreeSpaceText("Free:", 1536), "Free: 1.50 GB");
}

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  EXPECT_TRUE(IsWebAddress(QStringLiteral("https://www.example.com/")));
  EXPECT_TRUE(IsWebAddress(QStringLiteral(" HTTP://example.com/a?b=c ")));
  for (const char* refused : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                              "ftp://example.com/", "http://", "", "smb://host/share"})
    EXPECT_FALSE(IsWebAddress(QString::fromLatin1(refused))) << refused;
}

}  // namespace
}  // namespace kelvane::desktop
