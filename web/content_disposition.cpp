/*
 * One pass over the last path element builds two names side by side: a plain quoted one and a
 * percent-encoded one.
 */
#include "web/content_disposition.h"

namespace kelvane::web {
namespace {

// Bytes that RFC 5987 lets stand unencoded in an extended value.
bool IsAttrChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  for (const char allowed : std::string_view("!#$&+-.^_`|~")) {
    if (c == static_cast<unsigned char>(allowed)) return true;
  }
  return false;
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

}  // namespace

std::string AttachmentDisposition(std::string_view stored_path) {
  const std::size_t cut = stored_path.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? stored_path : stored_path.substr(cut + 1);
  // A path that ends in a separator, or is empty, leaves no name.
  if (name.empty()) name = "recording";

  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted;
  std::string encoded;
  for (const char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    // Replaced ahead of both names, so a line break reaches neither, not even as %0A.
    if (IsControl(c)) c = '_';
    // The bytes C3 A9 become "__" here and %C3%A9 in the encoded name.
    quoted.push_back(c == '"' || c == '\\' || c >= 0x80 ? '_' : static_cast<char>(c));
    if (IsAttrChar(c)) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded += {'%', kHex[c >> 4], kHex[c & 0x0f]};
    }
  }
  return "attachment; filename=\"" + quoted + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace kelvane::web
