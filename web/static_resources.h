#pragma once

#include <span>
#include <string_view>

namespace kelvane::web {

// A picture or style sheet that the pages use, built into the library.
struct StaticResource {
  std::string_view path;  // "/callin.gif", ...
  std::string_view content_type;
  std::span<const unsigned char> bytes;
};

// The resource served at exactly `path` (case-sensitive); nullptr when none.
// The logo is not one of them: it comes from the System folder.
const StaticResource* FindStaticResource(std::string_view path);

}  // namespace kelvane::web
