#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::core {

// The first `max_chars` characters of a UTF-8 text, never splitting one.
std::string CutToChars(std::string_view text, std::size_t max_chars);

// The text as it stands when it is valid UTF-8, else read as GB18030.
std::string ToUtf8(std::string_view text);

}  // namespace kelvane::core
