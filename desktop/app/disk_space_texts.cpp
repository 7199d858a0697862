/*
 * Turns byte counts into whole megabytes and then into capacity, free-space and percentage texts.
 */
#include "disk_space_texts.h"

#include <charconv>

namespace kelvane::desktop {

std::uint64_t WholeMB(std::uint64_t bytes) {
  return bytes / (1024u * 1024u);
}

std::string DiskSizeText(std::uint64_t mb) {
  char buffer[32];
  if (mb < 1024) {
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, mb).ptr;
    return std::string(buffer, end) + " MB";
  }
  const double gb = static_cast<double>(mb) / 1024.0;
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, gb, std::chars_format::fixed, 2).ptr;
  return std::string(buffer, end) + " GB";
}

DiskSpaceTexts DiskTexts(const std::optional<platform::DiskSpace>& space) {
  if (!space) return {};
  const std::uint64_t total = WholeMB(space->total_bytes);
  const std::uint64_t free = WholeMB(space->free_bytes);
  // The product comes before the division, which would otherwise cut to 0: 20000 of 476837 MB
  // gives 2000000 / 476837, cut to 4. A drive below 1 MB has total 0 and skips the division.
  const std::uint64_t percent = total == 0 ? 0 : free * 100 / total;
  return {DiskSizeText(total), DiskSizeText(free), std::to_string(percent) + " %"};
}

}  // namespace kelvane::desktop
