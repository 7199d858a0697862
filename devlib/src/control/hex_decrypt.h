#pragma once

#include <array>
#include <cstdint>

namespace kelvane::tavolink {

// tq_ddd: the first 48 hexadecimal digits of `hex` (read no further than its
// terminator) as 24 bytes, decrypted block by block with two-key triple DES
// (bits numbered from the least significant bit of each byte) into `out`
// (24 bytes). -1 unless `guard` is the library's guard number or an argument
// is NULL, else 0.
// The guard number that tq_ddd asks for.
inline constexpr int kDecryptGuard = 0x5d17a3c4;

int decrypt_hex(const char* hex, char* out, int guard);

// The same with a given 15-byte key (key 1: its first 8 bytes; key 2: its
// last 7 and a zero byte). False when the cipher is not available.
bool decrypt_hex_with_key(const char* hex, const std::array<std::uint8_t, 15>& key, char* out);

}  // namespace kelvane::tavolink
