#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/disks.h"

namespace kelvane::desktop {

// The disk-space view's size texts: whole MB followed by " MB" below
// 1024 MB, else GB with two decimals followed by " GB".
std::string DiskSizeText(std::uint64_t mb);

// A drive's capacity, free space and free percentage ("4 %"; "0 %" for a
// total of 0). A space that cannot be measured leaves all three empty: an
// unknown free space never reads as 0.
struct DiskSpaceTexts {
  std::string capacity;
  std::string free;
  std::string percent;
};
DiskSpaceTexts DiskTexts(const std::optional<platform::DiskSpace>& space);

// Bytes as whole MB, cut.
std::uint64_t WholeMB(std::uint64_t bytes);

}  // namespace kelvane::desktop
