/*
 * Covers encrypted settings, password hashes and the encoding helpers beneath them. A `SecretBox`
 * creates its key file when first needed, and boxes on the same path share that key, so a value
 * protected by one opens in another. Values without the prefix pass through as clear text, while
 * those with it either decrypt fully or give no result. Password checks follow a similar split:
 * text not in hash form is compared directly and flagged for rehashing, but a malformed hash
 * matches nothing.
 */
#include "platform/secrets.h"

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "scoped_env.h"
#include "temp_folder.h"

namespace kelvane::platform {
namespace {

namespace fs = std::filesystem;

// Returns a view, not a copy, so the text must outlive its use. A temporary argument is fine
// within a single full expression.
std::span<const std::byte> bytes_of(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

using kelvane::test_support::ScopedEnv;

class SecretBoxTest : public ::testing::Test {
 protected:
  // The two folders above the key do not exist yet; the box has to create them along with the key.
  void SetUp() override { key_file_ = dir_ / "config" / "kelvane" / "secret.key"; }

  test_support::TempFolder folder_{"kelvane-secrets"};
  fs::path dir_ = folder_.path();
  fs::path key_file_;
};

TEST_F(SecretBoxTest, ProtectedValuesRoundTripWithAFreshNonceEachTime) {
  SecretBox box(key_file_);
  // The explicit length 5 keeps the null byte and what follows it, where a plain literal would end
  // after "a".
  for (std::string clear : {std::string(), std::string("velko"), std::string("pässwörd 密码"),
                            std::string("a\0b\r\n", 5), std::string(1000, 'x')}) {
    auto stored = box.protect(clear);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(SecretBox::is_protected(*stored));
    // An empty string is found at position 0 of any text, so the search means nothing for it.
    if (!clear.empty()) {
      EXPECT_EQ(stored->find(clear), std::string::npos);
    }
    EXPECT_EQ(box.unprotect(*stored), clear);
    // Equal clear texts must not give equal stored values, or a reader of the file could tell
    // which settings match.
    EXPECT_NE(box.protect(clear), stored);
  }
}

TEST_F(SecretBoxTest, KeyFileIsPrivateAndSharedBySecondBox) {
  auto stored = SecretBox(key_file_).protect("qormazu");
  ASSERT_TRUE(stored);

  struct stat st {};
  ASSERT_EQ(::stat(key_file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(key_file_.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  EXPECT_EQ(SecretBox(key_file_).unprotect(*stored), "qormazu");
  // Another user's key cannot open it.
  EXPECT_EQ(SecretBox(dir_ / "other.key").unprotect(*stored), std::nullopt);
  // Nothing but the key was left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(key_file_.parent_path()), {}), 1);
}

TEST_F(SecretBoxTest, TamperedOrMalformedValuesAreRefused) {
  SecretBox box(key_file_);
  const std::string clear = "smtp password";
  auto stored = box.protect(clear);
  ASSERT_TRUE(stored);
  auto raw = base64_decode(stored->substr(SecretBox::kPrefix.size()));
  ASSERT_TRUE(raw);
  // Nonce, ciphertext as long as the clear text, then tag: 12 + 13 + 16 = 41 bytes here.
  ASSERT_EQ(raw->size(), 12 + clear.size() + 16);
  auto repack = [](std::string bytes) {
    return std::string(SecretBox::kPrefix) + base64_encode(bytes_of(bytes));
  };
  // Changes a single bit and encodes again, so the base64 stays valid and the refusal has to come
  // from authentication.
  auto flipped = [&](std::size_t at) {
    std::string bytes = *raw;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return repack(bytes);
  };
  // 27 bytes is one short of the 28 that nonce and tag need. Dropping the last four characters
  // removes a whole base64 group, leaving 39 bytes that still decode, so the tag check must catch
  // it.
  const std::vector<std::string> bad = {
      flipped(0),                               // nonce
      flipped(12),                              // ciphertext
      flipped(raw->size() - 1),                 // tag
      repack(raw->substr(0, raw->size() - 1)),  // truncated tag
      repack(raw->substr(0, 27)),               // shorter than nonce and tag
      stored->substr(0, stored->size() - 4),    // truncated text
      *stored + "AAAA",                         // extra bytes
      "enc1:",
      "enc1:!!!!",
      "enc1:" + stored->substr(5, 8) + "\n" + stored->substr(13),
  };
  for (const auto& value : bad)
    EXPECT_EQ(box.unprotect(value), std::nullopt) << value;
  EXPECT_EQ(box.unprotect(*stored), clear);
}

TEST_F(SecretBoxTest, ClearTextPassesThroughUnchanged) {
  SecretBox box(key_file_);
  // The prefix match is exact: capitals or a missing colon make the value clear text.
  for (std::string_view clear : {"", "velko", "ENC1:abc", "enc1"}) {
    EXPECT_FALSE(SecretBox::is_protected(clear));
    EXPECT_EQ(box.unprotect(clear), std::string(clear));
  }
  // Reading clear text needs no key.
  EXPECT_FALSE(fs::exists(key_file_));
}

TEST_F(SecretBoxTest, BoxesCreatingTheKeyAtOnceAllGetTheSameKey) {
  constexpr int kThreads = 8;
  std::vector<std::optional<std::string>> stored(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Every thread builds its own box, so they compete for the file and not for a shared object.
    // Each fills its own slot of a vector sized beforehand, which needs no lock.
    threads.emplace_back([&, i] { stored[i] = SecretBox(key_file_).protect(std::to_string(i)); });
  }
  for (auto& t : threads)
    t.join();
  SecretBox reader(key_file_);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(stored[i]);
    // One reader opens them all. A thread that had encrypted with a key that lost the race would
    // fail here.
    EXPECT_EQ(reader.unprotect(*stored[i]), std::to_string(i));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(key_file_.parent_path()), {}), 1);
}

TEST_F(SecretBoxTest, DamagedKeyFileIsNeitherUsedNorReplaced) {
  fs::create_directories(key_file_.parent_path());
  std::ofstream(key_file_) << "short";
  SecretBox box(key_file_);
  // Five bytes are not a key. Creating a new one in their place would make every value stored
  // under the old key unreadable for good.
  EXPECT_EQ(box.protect("x"), std::nullopt);
  EXPECT_EQ(box.unprotect("enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), std::nullopt);
  EXPECT_EQ(fs::file_size(key_file_), 5u);
}

TEST_F(SecretBoxTest, DefaultKeyFileFollowsXdgConfigHome) {
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", dir_.c_str());
    EXPECT_EQ(SecretBox().key_file(), dir_ / "kelvane" / "secret.key");
  }
  ScopedEnv home("HOME", dir_.c_str());
  // Unset, empty and relative values all fall back to .config under HOME. The cast gives the list
  // a single element type, which a bare `nullptr` beside string literals would not.
  for (const char* xdg_value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", xdg_value);
    EXPECT_EQ(SecretBox().key_file(), dir_ / ".config" / "kelvane" / "secret.key");
  }
}

TEST(Pbkdf2Test, MatchesPublishedVectors) {
  struct Case {
    std::string_view password, salt;
    int iterations;
    std::size_t length;
    std::string_view hex;
  };
  // A length of 64 bytes needs two SHA-256 blocks of 32, so the first case also covers joining
  // blocks.
  const Case cases[] = {
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"password", "salt", 1, 32,
       "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {"password", "salt", 2, 32,
       "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
      {"password", "salt", 4096, 32,
       "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_hex(bytes_of(pbkdf2_sha256(c.password, bytes_of(c.salt), c.iterations, c.length))),
              c.hex)
        << c.password << " " << c.iterations;
  }
  // Zero iterations yield an empty result, not a key.
  EXPECT_EQ(pbkdf2_sha256("p", bytes_of("s"), 0, 32), "");
}

TEST(PasswordHashTest, HashVerifiesOnlyItsPassword) {
  const std::string stored = hash_password("s3cret", 1000);
  ASSERT_TRUE(is_password_hash(stored));
  // After the 19-character prefix come 32 characters of salt, a `$` and 64 hex digits for a
  // 32-byte key, 116 in all.
  ASSERT_EQ(stored.size(), std::string("pbkdf2_sha256$1000$").size() + 32 + 1 + 64);
  EXPECT_TRUE(stored.starts_with("pbkdf2_sha256$1000$"));
  EXPECT_NE(hash_password("s3cret", 1000), stored);  // a new salt each time

  // Starts as true so that the check below proves `verify_password` clears it.
  bool rehash = true;
  EXPECT_TRUE(verify_password("s3cret", stored, &rehash));
  EXPECT_FALSE(rehash);
  for (std::string_view wrong : {"", "s3cre", "s3cret ", "S3cret", "pbkdf2_sha256"}) {
    EXPECT_FALSE(verify_password(wrong, stored, &rehash)) << wrong;
    EXPECT_FALSE(rehash);
  }
}

TEST(PasswordHashTest, DefaultIterationsHashAndVerify) {
  const std::string stored = hash_password("admin");
  EXPECT_TRUE(stored.starts_with("pbkdf2_sha256$600000$"));
  EXPECT_TRUE(verify_password("admin", stored));
}

TEST(PasswordHashTest, ClearTextIsAcceptedOnceWithRehash) {
  bool rehash = false;
  EXPECT_TRUE(verify_password("velko", "velko", &rehash));
  EXPECT_TRUE(rehash);
  // The flag is still true from the match above; a failed check has to set it back to false.
  EXPECT_FALSE(verify_password("velk", "velko", &rehash));
  EXPECT_FALSE(rehash);
  EXPECT_FALSE(is_password_hash("velko"));
}

TEST(PasswordHashTest, MalformedHashesMatchNothing) {
  // Both parts have the right length and are valid hex, so a row fails for the one thing it
  // changes.
  const std::string salt(32, 'a');
  const std::string key(64, 'b');
  for (const std::string& stored : {
           "pbkdf2_sha256$0$" + salt + "$" + key,
           "pbkdf2_sha256$-5$" + salt + "$" + key,
           "pbkdf2_sha256$1x$" + salt + "$" + key,
           "pbkdf2_sha256$1$" + salt + "$" + key + "$",
           "pbkdf2_sha256$1$" + salt.substr(1) + "$" + key,
           "pbkdf2_sha256$1$" + salt + "$zz" + key,
           "pbkdf2_sha256$1$" + salt + "$",
           "pbkdf2_sha256$1$" + salt,
           "pbkdf2_sha256$99999999999$" + salt + "$" + key,
       }) {
    EXPECT_FALSE(is_password_hash(stored)) << stored;
    // The stored text is offered as its own password. If a malformed hash were treated as clear
    // text, this would match.
    EXPECT_FALSE(verify_password(stored, stored)) << stored;
  }
  // Another method's text is only clear text.
  EXPECT_FALSE(is_password_hash("pbkdf2_sha1$1$" + salt + "$" + key));
}

TEST(SecretHelpersTest, ConstantTimeEqual) {
  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
  EXPECT_FALSE(constant_time_equal("", "a"));
}

TEST(SecretHelpersTest, RandomTokensAreHexAndDiffer) {
  const std::string a = random_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(random_token(), a);
  // The argument counts bytes, and each byte gives two hex digits.
  EXPECT_EQ(random_token(3).size(), 6u);
}

TEST(SecretHelpersTest, HexAndBase64) {
  EXPECT_EQ(to_hex(bytes_of(std::string("\x00\x7f\xff", 3))), "007fff");
  // RFC 4648 section 10.
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  // Lengths 0 to 6 go through every padding case twice: "f" ends in two equals signs, "fo" in one
  // and "foo" in none.
  for (auto [clear, text] : vectors) {
    EXPECT_EQ(base64_encode(bytes_of(clear)), text);
    EXPECT_EQ(base64_decode(text), std::string(clear));
  }
  std::string big(10000, '\0');
  // 7 is odd, so its multiples run through all 256 byte values before repeating.
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  EXPECT_EQ(base64_decode(base64_encode(bytes_of(big))), big);
  // Decoding is strict: missing or misplaced padding, white space, foreign characters and data
  // after the padding each refuse the whole text.
  for (std::string_view bad :
       {"Zg=", "Zg", "Z===", "Zg=a", "=Zg=", "Zm9v\n", " Zm9v", "Zm 9", "Zm9*", "Zm9vZg=A"}) {
    EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kelvane::platform
