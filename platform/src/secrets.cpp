/*
 * Encrypts secrets for storage with a key kept in a file, and hashes and checks passwords.
 * SecretBox loads its key at first use, creating the file if it is missing, and holds it until
 * destruction. protect() joins nonce, ciphertext and tag, encodes them in base64 and adds a
 * prefix; unprotect() reverses this and checks the tag. hash_password() writes a text that carries
 * its own salt and iteration count, which verify_password() parses to derive the key again. All
 * random bytes come through random_bytes(), which ends the process on failure.
 */
#include "platform/secrets.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace kelvane::platform {
namespace {

// Stored values do not record these sizes, so changing the key, nonce or tag size makes existing
// ones unreadable.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHashKeySize = 32;
constexpr std::string_view kHashMethod = "pbkdf2_sha256";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::span<const std::byte> bytes_of(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

const unsigned char* uchars(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

unsigned char* uchars(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}

// Wipes a string that held key material or clear text before it is freed.
void wipe(std::string& s) {
  // A plain memset before freeing could be optimized away. It covers size() bytes, so it has to
  // run before the string is cleared.
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned value = 0;
    const char* first = hex.data() + 2 * i;
    // Both digits have to be used: "1g" stops after one and is refused. Upper and lower case are
    // accepted.
    auto [end, ec] = std::from_chars(first, first + 2, value, 16);
    if (ec != std::errc{} || end != first + 2) return std::nullopt;
    out[i] = static_cast<char>(value);
  }
  return out;
}

// Tries XDG_CONFIG_HOME, then HOME, then the user database. With none of them the path is empty,
// and load_key() fails on that.
std::filesystem::path default_key_file() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path config;
  // Relative values are ignored, as the XDG rules say.
  if (xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string home_dir = home != nullptr ? home : "";
    // A HOME that is set but empty counts as unset.
    if (home_dir.empty()) {
      std::vector<char> buffer(16384);
      passwd entry{};
      passwd* result = nullptr;
      if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
          result != nullptr && result->pw_dir != nullptr) {
        home_dir = result->pw_dir;
      }
    }
    if (home_dir.empty()) return {};
    config = std::filesystem::path(home_dir) / ".config";
  }
  return config / "kelvane" / "secret.key";
}

// Creates every missing folder of `dir` with mode 0700.
bool make_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return true;
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (partial == partial.root_path()) continue;
    // EEXIST is fine, also when another process made the folder just now. Folders that exist keep
    // their mode.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // EEXIST also comes up for a plain file, so the end result has to be checked as a folder.
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Missing and bad are kept apart because load_key() creates a key only for a missing file.
// Replacing a damaged one would make everything encrypted with it unreadable.
enum class ReadResult { kOk, kMissing, kBad };

ReadResult read_key_file(const std::filesystem::path& path, std::string* key) {
  // O_NOFOLLOW makes a symbolic link in the last place fail, which counts as bad, not missing.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kBad;
  // One byte more than a key, so that a longer file shows up as got being 33 instead of 32.
  std::string buffer(kKeySize + 1, '\0');
  std::size_t got = 0;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  while (ok && got < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok || got != kKeySize) {
    wipe(buffer);
    return ReadResult::kBad;
  }
  buffer.resize(kKeySize);
  *key = std::move(buffer);
  return ReadResult::kOk;
}

// write() may take only part of the data, so it goes on with the rest and retries after a signal.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes a new key to a private temporary file and renames it into place
// without replacing, so that no reader ever sees a half-written key and a key
// that another thread or process placed first is never replaced.
bool create_key_file(const std::filesystem::path& path) {
  if (!make_private_dirs(path.parent_path())) return false;
  // The temporary file sits in the same folder because a rename cannot cross file systems. The
  // random part keeps simultaneous creators apart.
  std::filesystem::path temp = path;
  temp += ".";
  temp += random_token(8);
  temp += ".tmp";
  UniqueFd fd;
  if (create_new_file(temp, 0600, NewFileWrites::kFromStart, &fd)) return false;
  std::string key(kKeySize, '\0');
  random_bytes(std::as_writable_bytes(std::span(key.data(), key.size())));
  // fchmod sets the exact mode whatever the umask. The sync comes before the rename, so that a
  // crash does not leave the final name on an incomplete key.
  bool ok = ::fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), key) && ::fsync(fd.get()) == 0;
  wipe(key);
  // close() stands first so that it runs after a failure too, and its own error counts. release()
  // gives up ownership, so the descriptor is not closed twice.
  ok = ::close(fd.release()) == 0 && ok;
  if (ok) {
    const std::error_code placed = rename_no_replace(temp, path);
    if (!placed) return true;
    // Losing the race is a success: a key is in place, and this one is discarded with its
    // temporary file.
    ok = placed == std::errc::file_exists;
  }
  ::unlink(temp.c_str());
  return ok;
}

}  // namespace

SecretBox::SecretBox() : key_file_(default_key_file()) {}

SecretBox::SecretBox(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

SecretBox::~SecretBox() {
  wipe(key_);
}

bool SecretBox::is_protected(std::string_view stored) {
  return stored.starts_with(kPrefix);
}

bool SecretBox::load_key() {
  // read_key_file() sets key_ only on success, so the size tells whether it is loaded. Later
  // changes to the file are not noticed.
  if (key_.size() == kKeySize) return true;
  if (key_file_.empty()) return false;
  switch (read_key_file(key_file_, &key_)) {
    case ReadResult::kOk:
      return true;
    case ReadResult::kBad:
      return false;
    case ReadResult::kMissing:
      break;
  }
  // Whoever linked the key first, this process or another, that key is read.
  if (!create_key_file(key_file_)) return false;
  return read_key_file(key_file_, &key_) == ReadResult::kOk;
}

std::optional<std::string> SecretBox::protect(std::string_view clear) {
  // OpenSSL takes int lengths. Subtracting from the limit avoids an overflow that adding to the
  // size could cause.
  if (clear.size() > INT_MAX - kNonceSize - kTagSize || !load_key()) return std::nullopt;
  // Layout: 12 bytes of nonce, the ciphertext, 16 bytes of tag. A text of 5 bytes gives 33 bytes,
  // or 44 base64 characters after the prefix.
  std::string raw(kNonceSize + clear.size() + kTagSize, '\0');
  // GCM breaks if a nonce repeats under one key, so each call draws a new one. Equal texts thus
  // give different results.
  random_bytes(std::as_writable_bytes(std::span(raw.data(), kNonceSize)));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  unsigned char* out = uchars(raw);
  int len = 0;
  // The order matters: cipher, nonce length, then key and nonce, and the tag only after the final
  // call. The chain stops at the first failure.
  bool ok = ctx != nullptr &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, uchars(key_), out) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out + kNonceSize, &len, uchars(clear),
                              static_cast<int>(clear.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out + kNonceSize + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                out + kNonceSize + clear.size()) == 1;
  if (!ok) return std::nullopt;
  return std::string(kPrefix) + base64_encode(bytes_of(raw));
}

std::optional<std::string> SecretBox::unprotect(std::string_view stored) {
  // Text without the prefix comes back unchanged, so callers can pass clear and protected values
  // alike. nullopt means a protected value could not be opened.
  if (!is_protected(stored)) return std::string(stored);
  auto raw = base64_decode(stored.substr(kPrefix.size()));
  // load_key() comes last, so malformed text neither reads nor creates the key file. An encrypted
  // empty text has exactly 28 bytes and is accepted.
  if (!raw || raw->size() < kNonceSize + kTagSize || raw->size() > INT_MAX || !load_key()) {
    return std::nullopt;
  }
  const std::size_t text_size = raw->size() - kNonceSize - kTagSize;
  unsigned char* in = uchars(*raw);
  std::string clear(text_size, '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  // GCM's final call yields no more text; this only gives it a valid place to write.
  unsigned char tail[16];
  bool ok = ctx != nullptr &&
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, uchars(key_), in) == 1 &&
            EVP_DecryptUpdate(ctx.get(), uchars(clear), &len, in + kNonceSize,
                              static_cast<int>(text_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                                in + kNonceSize + text_size) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), tail, &len) == 1;
  // The final call checks the tag, so a wrong key or a changed byte fails here. The text decrypted
  // before that is unverified and is wiped.
  if (!ok) {
    wipe(clear);
    return std::nullopt;
  }
  return clear;
}

std::string pbkdf2_sha256(std::string_view password, std::span<const std::byte> salt,
                          int iterations, std::size_t key_length) {
  // An empty result means failure, which is why a key length of zero is refused.
  if (iterations < 1 || key_length == 0 || key_length > INT_MAX || password.size() > INT_MAX ||
      salt.size() > INT_MAX) {
    return {};
  }
  std::string key(key_length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(key_length), uchars(key)) != 1) {
    return {};
  }
  return key;
}

std::string hash_password(std::string_view password, int iterations) {
  iterations = std::max(iterations, 1);
  std::array<std::byte, kSaltSize> salt{};
  random_bytes(salt);
  std::string key = pbkdf2_sha256(password, salt, iterations, kHashKeySize);
  // Four fields joined by '$': method, iteration count, 32 hex digits of salt and 64 of key.
  std::string text = std::string(kHashMethod) + "$" + std::to_string(iterations) + "$" +
                     to_hex(salt) + "$" + to_hex(bytes_of(key));
  wipe(key);
  return text;
}

namespace {

struct ParsedHash {
  int iterations = 0;
  std::string salt;
  std::string key;
};

// Takes exactly four fields: a missing '$' or an extra one in the last field is refused.
std::optional<ParsedHash> parse_hash(std::string_view stored) {
  std::array<std::string_view, 4> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::size_t dollar = stored.find('$');
    if (i + 1 < fields.size()) {
      if (dollar == std::string_view::npos) return std::nullopt;
      fields[i] = stored.substr(0, dollar);
      stored.remove_prefix(dollar + 1);
    } else {
      if (dollar != std::string_view::npos) return std::nullopt;
      fields[i] = stored;
    }
  }
  if (fields[0] != kHashMethod) return std::nullopt;
  ParsedHash parsed;
  auto [end, ec] =
      std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), parsed.iterations);
  // The number has to fill its field, so "1000x" is refused, as are zero and negative counts.
  if (ec != std::errc{} || end != fields[1].data() + fields[1].size() || parsed.iterations < 1) {
    return std::nullopt;
  }
  auto salt = from_hex(fields[2]);
  auto key = from_hex(fields[3]);
  // An empty salt is accepted, but an empty key would leave nothing to compare.
  if (!salt || !key || key->empty()) return std::nullopt;
  parsed.salt = std::move(*salt);
  parsed.key = std::move(*key);
  return parsed;
}

}  // namespace

bool is_password_hash(std::string_view stored) {
  return parse_hash(stored).has_value();
}

bool verify_password(std::string_view password, std::string_view stored, bool* needs_rehash) {
  if (needs_rehash != nullptr) *needs_rehash = false;
  if (auto parsed = parse_hash(stored)) {
    std::string key =
        pbkdf2_sha256(password, bytes_of(parsed->salt), parsed->iterations, parsed->key.size());
    // Derivation reports failure as an empty key, which must not count as a match. Otherwise the
    // lengths agree, since the stored key's size was asked for.
    bool match = !key.empty() && constant_time_equal(key, parsed->key);
    wipe(key);
    return match;
  }
  // Something that looks like a hash but does not parse is damaged, not a
  // clear-text password: it must not match its own text.
  if (stored.starts_with(std::string(kHashMethod) + "$")) return false;
  // Here stored is plain text. A match sets needs_rehash so that the caller can store a hash
  // instead; a match against a hash leaves it false.
  bool match = constant_time_equal(password, stored);
  if (match && needs_rehash != nullptr) *needs_rehash = true;
  return match;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Empty views may have null data, so they are settled before the comparison.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void random_bytes(std::span<std::byte> out) {
  while (!out.empty()) {
    // RAND_bytes takes an int length, so larger requests are split.
    std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
    // There is no result to report failure with, and going on would leave keys, nonces and salts
    // predictable.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(chunk)) != 1) {
      std::fputs("kelvane: the system's random generator failed\n", stderr);
      std::abort();
    }
    out = out.subspan(chunk);
  }
}

// The text has two characters per byte: 8 bytes give 16.
std::string random_token(std::size_t bytes) {
  std::vector<std::byte> raw(bytes);
  random_bytes(raw);
  return to_hex(raw);
}

std::string to_hex(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::byte b : bytes) {
    auto v = std::to_integer<unsigned>(b);
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 0x0f]);
  }
  return out;
}

std::string base64_encode(std::span<const std::byte> bytes) {
  // Whole groups of three bytes per call keep the pieces joinable.
  constexpr std::size_t kChunk = 3 * 1024;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // The extra byte is for the NUL that EVP_EncodeBlock writes after its output.
  std::array<unsigned char, kChunk / 3 * 4 + 1> buffer{};
  while (!bytes.empty()) {
    // Only the last piece can be shorter than 3072 bytes, so '=' padding appears only at the end.
    std::size_t n = std::min(bytes.size(), kChunk);
    int written = EVP_EncodeBlock(
        buffer.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(n));
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(written));
    bytes = bytes.subspan(n);
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // OpenSSL's decoder skips whitespace and keeps padding bytes, so the text
  // is checked strictly here first.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '+' || c == '/';
    if (c == '=') {
      // '=' may stand only in the last two places, and nothing else may follow it: "AB=C" is
      // refused at the 'C'.
      if (i + 2 < text.size()) return std::nullopt;
      ++padding;
    } else if (!alpha || padding > 0) {
      return std::nullopt;
    }
  }
  constexpr std::size_t kChunk = 4 * 1024;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::array<unsigned char, kChunk / 4 * 3> buffer{};
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kChunk);
    int written = EVP_DecodeBlock(buffer.data(), uchars(text), static_cast<int>(n));
    if (written < 0) return std::nullopt;
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(written));
    text.remove_prefix(n);
  }
  // The decoder turns padding into zero bytes: "QQ==" decodes to three bytes, and dropping two
  // leaves "A".
  out.resize(out.size() - padding);
  return out;
}

}  // namespace kelvane::platform
