#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::platform {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// GB18030 (a superset of GB2312 and GBK) to UTF-8. A byte sequence that is
// not GB18030 becomes U+FFFD, so the rest of the text is still read.
std::string gb18030_to_utf8(std::string_view text);

// Text from a file or a peer: valid UTF-8 is taken as it stands, anything
// else is read as GB18030.
std::string text_to_utf8(std::string_view text);

// Number of characters (code points) of UTF-8 text; a stray byte counts as one.
std::size_t utf8_length(std::string_view text);

// The longest prefix of at most `max_chars` characters; a character is never
// split.
std::string_view utf8_truncate(std::string_view text, std::size_t max_chars);

}  // namespace kelvane::platform
