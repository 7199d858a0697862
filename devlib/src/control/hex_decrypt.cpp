#include "control/hex_decrypt.h"

#include <array>
#include <cstdint>
#include <memory>

#include <openssl/evp.h>

namespace kelvane::tavolink {
namespace {

constexpr std::size_t kBytes = 24;
// The built-in key: key 1 is its first 8 bytes, key 2 its last 7 and a zero.
constexpr std::array<std::uint8_t, 15> kKey = {0x3b, 0x91, 0xc4, 0x0e, 0x7a, 0x52, 0xd8, 0x16,
                                               0xe3, 0x4f, 0xa0, 0x69, 0x2c, 0xb5, 0x87};

std::uint8_t reverse_bits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xf0) >> 4 | (b & 0x0f) << 4);
  b = static_cast<std::uint8_t>((b & 0xcc) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xaa) >> 1 | (b & 0x55) << 1);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits per byte, the first the more significant; a character that is
// not a digit ends that byte with the value so far. Input ends at its zero.
std::array<std::uint8_t, kBytes> parse_hex(const char* hex) {
  std::array<std::uint8_t, kBytes> bytes{};
  bool ended = false;
  for (std::size_t i = 0; i < kBytes; ++i) {
    int value = 0;
    bool stopped = false;
    for (int d = 0; d < 2 && !ended; ++d) {
      const char c = *hex;
      if (c == '\0') {
        ended = true;
        break;
      }
      ++hex;
      if (stopped) continue;
      const int digit = hex_value(c);
      if (digit < 0) {
        stopped = true;
        continue;
      }
      value = value * 16 + digit;
    }
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

}  // namespace

int decrypt_hex(const char* hex, char* out, int guard) {
  if (guard != kDecryptGuard || hex == nullptr || out == nullptr) return -1;
  return decrypt_hex_with_key(hex, kKey, out) ? 0 : -1;
}

bool decrypt_hex_with_key(const char* hex, const std::array<std::uint8_t, 15>& key15, char* out) {
  std::array<std::uint8_t, kBytes> data = parse_hex(hex);
  // The standard cipher numbers bits from the most significant one.
  std::array<std::uint8_t, 16> key{};
  for (std::size_t i = 0; i < key15.size(); ++i)
    key[i] = reverse_bits(key15[i]);
  for (auto& b : data)
    b = reverse_bits(b);

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  std::array<std::uint8_t, kBytes + 8> plain{};
  int n = 0;
  int tail = 0;
  // Decrypt with key 1, encrypt with key 2, decrypt with key 1, each block alone.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &n, data.data(), kBytes) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) != 1) {
    return false;
  }
  for (std::size_t i = 0; i < kBytes; ++i)
    out[i] = static_cast<char>(reverse_bits(plain[i]));
  return true;
}

}  // namespace kelvane::tavolink
