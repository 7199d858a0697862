#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::platform {

// Passwords the system must send are stored protected: "enc1:" + base64 of
// nonce (12 bytes) | ciphertext | tag (16 bytes), AES-256-GCM with a random
// 32-byte per-user key kept in $XDG_CONFIG_HOME/kelvane/secret.key (mode 0600,
// created on first use in a folder of mode 0700; ~/.config when
// XDG_CONFIG_HOME is unset). Processes and threads that create the key at the
// same time all end up with the same key. One SecretBox is not shared between
// threads without a lock; separate SecretBoxes are independent.
class SecretBox {
 public:
  // Uses the per-user key file; `key_file` overrides its location (tests).
  SecretBox();
  explicit SecretBox(std::filesystem::path key_file);
  ~SecretBox();
  SecretBox(const SecretBox&) = default;
  SecretBox& operator=(const SecretBox&) = default;

  static constexpr std::string_view kPrefix = "enc1:";
  static bool is_protected(std::string_view stored);

  // Empty optional when the key cannot be read or created.
  std::optional<std::string> protect(std::string_view clear);
  // A stored value in the protected form is decrypted; empty optional when it
  // does not decrypt (wrong key, tampered, malformed). A value not in the
  // protected form is returned as it stands (an older file's clear text).
  std::optional<std::string> unprotect(std::string_view stored);

  const std::filesystem::path& key_file() const { return key_file_; }

 private:
  bool load_key();
  std::filesystem::path key_file_;
  std::string key_;  // 32 bytes once loaded
};

// Stored passwords the system checks: pbkdf2_sha256$<iterations>$<salt hex>$<key hex>.
inline constexpr int kPbkdf2DefaultIterations = 600000;

// `iterations` below 1 counts as 1.
std::string hash_password(std::string_view password, int iterations = kPbkdf2DefaultIterations);
// True when `password` matches `stored`. A stored value that is not a hash is
// compared as clear text; `needs_rehash` is then set so that the caller
// replaces it by hash_password() after this first successful check. A value
// that starts like a hash but is malformed matches nothing.
bool verify_password(std::string_view password, std::string_view stored,
                     bool* needs_rehash = nullptr);
bool is_password_hash(std::string_view stored);

// Raw PBKDF2-HMAC-SHA256 (exposed for test vectors); empty when
// `iterations` < 1 or `key_length` is 0.
std::string pbkdf2_sha256(std::string_view password, std::span<const std::byte> salt,
                          int iterations, std::size_t key_length);

// Compares in time that depends only on the lengths.
bool constant_time_equal(std::string_view a, std::string_view b);
// `bytes` random bytes from the system's generator, as lowercase hex.
std::string random_token(std::size_t bytes = 16);
// Fills `out` from the system's generator (the process aborts rather than
// hand out predictable bytes).
void random_bytes(std::span<std::byte> out);

std::string to_hex(std::span<const std::byte> bytes);
std::string base64_encode(std::span<const std::byte> bytes);
// Standard alphabet with padding; anything else (whitespace included) gives
// an empty optional.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kelvane::platform
