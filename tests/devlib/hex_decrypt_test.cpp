#include "control/hex_decrypt.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvane::tavolink {
namespace {

// A known answer of single DES (key 0, plaintext 8000000000000000,
// ciphertext 95F8A5E5DD31D900), written with the bits of each byte reversed.
// With key 1 equal to key 2 the triple cipher is single DES.
TEST(TavoHexDecrypt, KnownAnswerWithBitsFromTheLeastSignificant) {
  const std::array<std::uint8_t, 15> zero_key{};
  const std::string block = "A91FA5A7BB8C9B00";
  char out[24];
  ASSERT_TRUE(decrypt_hex_with_key((block + block + block).c_str(), zero_key, out));
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(out[8 * b], 1) << b;
    for (int i = 1; i < 8; ++i)
      EXPECT_EQ(out[8 * b + i], 0) << b << " " << i;
  }
  // A short input is read only up to its end.
  ASSERT_TRUE(decrypt_hex_with_key(block.c_str(), zero_key, out));
  EXPECT_EQ(out[0], 1);

  EXPECT_EQ(decrypt_hex(block.c_str(), out, kDecryptGuard), 0);
  EXPECT_EQ(decrypt_hex(block.c_str(), out, 0), -1);
  EXPECT_EQ(decrypt_hex(nullptr, out, kDecryptGuard), -1);
}

}  // namespace
}  // namespace kelvane::tavolink
