/*
 * Checks, converts, counts and cuts text by UTF-8 characters. Text that is not well-formed UTF-8
 * is taken as GB18030 and converted with iconv, with a replacement mark for each byte that cannot
 * be converted. Validation, counting and cutting all step through the text with
 * utf8_sequence_length(). Counting and cutting treat a malformed byte as one character, so their
 * results agree.
 */
#include "platform/text_encoding.h"

#include <cerrno>

#include <iconv.h>

namespace kelvane::platform {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when there is none.
std::size_t utf8_sequence_length(std::string_view s) {
  // Needs a non-empty view; the callers check for that first.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  // These bounds apply to the second byte only. E0 80 80 fails because 80 is below A0, and ED A0
  // 80 because A0 is above 9F.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

// Owns one conversion descriptor. Copying is disabled because two owners would close it twice.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = utf8_sequence_length(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string gb18030_to_utf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  Iconv cd("UTF-8", "GB18030");
  if (!cd.ok()) {
    // No converter: keep what is ASCII and mark the rest.
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x80) {
        out += c;
      } else {
        out += kReplacement;
      }
    }
    return out;
  }
  // A two-byte character often becomes three bytes, hence the factor 3/2; the string still grows
  // if that is too little.
  out.reserve(text.size() * 3 / 2 + 8);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buffer[4096];
  while (in_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t rc = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    // The buffer was full. iconv has already moved the input past what it converted, so the next
    // pass resumes there.
    if (errno == E2BIG) continue;
    // EILSEQ or a sequence cut off at the end: mark one byte and go on.
    out += kReplacement;
    // Stepping over a byte guarantees progress, so malformed input cannot loop forever.
    ++in;
    --in_left;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string text_to_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  return gb18030_to_utf8(text);
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    const std::size_t n = utf8_sequence_length(text);
    text.remove_prefix(n == 0 ? 1 : n);
    ++count;
  }
  return count;
}

// Returns a view into the same memory and never splits a well-formed character: a limit of 2 on
// "a", a two-byte character and "b" keeps 3 bytes.
std::string_view utf8_truncate(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t chars = 0; chars < max_chars && pos < text.size(); ++chars) {
    const std::size_t n = utf8_sequence_length(text.substr(pos));
    pos += n == 0 ? 1 : n;
  }
  return text.substr(0, pos);
}

}  // namespace kelvane::platform
