/*
 * Checks the capacity, free space and percentage texts that DiskTexts makes from an optional size
 * in bytes, comparing each field with a table row and printing the row's label on a mismatch.
 */
#include "disk_space_texts.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane::desktop {
namespace {

constexpr std::uint64_t kMB = 1024 * 1024;
constexpr std::uint64_t kGB = 1024 * kMB;

struct DiskCase {
  const char* what;
  std::optional<platform::DiskSpace> space;
  DiskSpaceTexts texts;
};

TEST(DiskSpaceTexts, CapacityFreeSpaceAndPercentage) {
  // Sizes below 1024 MB stay in whole megabytes. For the percentage, 800 MB of 2048 MB is 39.06,
  // cut to 39. A disk of kMB - 1 bytes, all free, still gives 0 %, not 100 %.
  const std::vector<DiskCase> cases = {
      {"500 GB, 20 GB free",
       platform::DiskSpace{500 * kGB, 20 * kGB},
       {"500.00 GB", "20.00 GB", "4 %"}},
      {"800 MB free", platform::DiskSpace{2 * kGB, 800 * kMB + 123}, {"2.00 GB", "800 MB", "39 %"}},
      {"below 1024 MB on both", platform::DiskSpace{1023 * kMB, 0}, {"1023 MB", "0 MB", "0 %"}},
      {"a total of 0", platform::DiskSpace{0, 0}, {"0 MB", "0 MB", "0 %"}},
      {"part of a MB is cut", platform::DiskSpace{kMB - 1, kMB - 1}, {"0 MB", "0 MB", "0 %"}},
      // Unknown is never shown as 0: all three texts stay empty.
      {"space unknown", std::nullopt, {"", "", ""}},
  };
  for (const DiskCase& c : cases) {
    const DiskSpaceTexts texts = DiskTexts(c.space);
    EXPECT_EQ(texts.capacity, c.texts.capacity) << c.what;
    EXPECT_EQ(texts.free, c.texts.free) << c.what;
    EXPECT_EQ(texts.percent, c.texts.percent) << c.what;
  }
}

}  // namespace
}  // namespace kelvane::desktop
