#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::desktop {

// The free-space pane: the caption, a blank and whole MB below 1024 MB, else
// GB with two decimals.
std::string FreeSpaceText(std::string_view caption, std::uint64_t free_mb);

}  // namespace kelvane::desktop
