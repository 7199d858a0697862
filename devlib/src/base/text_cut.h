#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::tavolink {

// Limits of texts count UTF-8 characters, and a cut never splits a character.
std::string cut_chars(std::string_view text, std::size_t max_chars);
// The longest prefix of at most `max_bytes` bytes that ends on a character
// boundary (for fixed-width fields of datagrams).
std::string_view cut_bytes(std::string_view text, std::size_t max_bytes);
// Copies `text` cut to fit `out` with its terminating zero; the rest of `out`
// is zero-filled.
void copy_text(std::span<char> out, std::string_view text);

}  // namespace kelvane::tavolink
