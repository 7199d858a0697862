/*
 * Writes the two session cookies into a response and turns a user name into a cookie value and
 * back. The login encodes the name and the later look-up decodes it, so both loops must change
 * together. The token goes out as it is.
 */
#include "web/session_cookies.h"

#include "web/web_request.h"

namespace kelvane::web {
namespace {

constexpr std::string_view kAttributes = "; Path=/; HttpOnly; SameSite=Strict";
constexpr std::string_view kExpired = "; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT";

constexpr char kEscape = '!';

// RFC 6265 cookie-octet, without the escape and "%".
bool IsPlainCookieByte(unsigned char c) {
  return c >= 0x21 && c <= 0x7e && c != '"' && c != ',' && c != ';' && c != '\\' && c != '%' &&
         c != kEscape;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void SetCookie(WebResponse& response, std::string_view name, std::string_view value, bool expired) {
  std::string line;
  line.append(name).append("=").append(value).append(kAttributes);
  if (expired) line.append(kExpired);
  response.AddHeader("Set-Cookie", std::move(line));
}

}  // namespace

std::string EncodeCookieValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, since a plain char may be negative and the shift below would then give an index
    // outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (IsPlainCookieByte(c)) {
      out.push_back(ch);
    } else {
      out.push_back(kEscape);
      // A blank, 0x20, gives 2 and 0 and goes out as "!20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

std::string DecodeCookieValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both digits must lie inside the value: in "!20" the check is 2 < 3, while a cut-off "!2"
    // gives 2 < 2 and is copied as it stands.
    if (value[i] == kEscape && i + 2 < value.size()) {
      const int high = HexValue(value[i + 1]);
      const int low = HexValue(value[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(value[i]);
  }
  return out;
}

void SetSessionCookies(WebResponse& response, std::string_view user_name, std::string_view token) {
  SetCookie(response, kUserNameCookie, EncodeCookieValue(user_name), false);
  SetCookie(response, kSessionTokenCookie, token, false);
}

// Name and path must be those used at login, or the browser would keep the old cookies beside the
// new ones.
void ExpireSessionCookies(WebResponse& response) {
  SetCookie(response, kUserNameCookie, "", true);
  SetCookie(response, kSessionTokenCookie, "", true);
}

}  // namespace kelvane::web
