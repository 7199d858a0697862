#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::tavolink {

// UTF-8 text as UCS-2 (UTF-16 units) in hexadecimal, four upper-case digits
// per unit; a byte that is not UTF-8 becomes U+FFFD.
std::string text_to_ucs2_hex(std::string_view text);

// Hexadecimal UCS-2 (four digits per unit, either case; a shorter group at
// the end is ignored) as UTF-8 text; empty when the text with its
// terminating zero would not fit in `max_bytes`. A unit that is not a digit
// group, or a lone surrogate, becomes U+FFFD.
std::optional<std::string> ucs2_hex_to_text(std::string_view hex, std::size_t max_bytes);

// How a text of the SMS wire is cut into parts: pieces of at most
// `part_bytes` bytes, never splitting a UTF-8 character.
std::vector<std::string_view> split_parts(std::string_view text, std::size_t part_bytes);

}  // namespace kelvane::tavolink
