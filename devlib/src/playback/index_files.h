#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvane::tavolink {

// The prompt files that speak a decimal number, in order: each is `folder`
// (with a '/' added when it ends in neither '/' nor '\') followed by a name
// ending in ".pcm": the digits "0".."9", "-", "ten", "hundred", "thousand",
// "tenthousand" and "dot". At most `max_names` names.
std::vector<std::string> number_prompt_files(std::string_view number, std::string_view folder,
                                             std::size_t max_names);

}  // namespace kelvane::tavolink
