#pragma once

#include <string>
#include <string_view>

namespace kelvane::web {

struct WebResponse;

// The two cookies that lead a browser back to its session: "UserName" and
// "SessionToken". Both are host-only (no Domain attribute), for the whole
// site (Path=/), hidden from scripts (HttpOnly) and never sent by another
// site's requests (SameSite=Strict); they last until the browser closes.
inline constexpr std::string_view kUserNameCookie = "UserName";
inline constexpr std::string_view kSessionTokenCookie = "SessionToken";

// A user name as a cookie value: bytes outside the cookie's character set
// (blanks, ";", non-ASCII), "%" and "!" become "!" and two hex digits, so
// that any name survives the trip. Not "%": the HTTP layer decodes percent
// escapes in every header it reads, the Cookie header included.
std::string EncodeCookieValue(std::string_view text);
// The reverse; a "!" that does not start two hex digits stays as it is.
std::string DecodeCookieValue(std::string_view value);

// Sets both cookies for a logged-in user.
void SetSessionCookies(WebResponse& response, std::string_view user_name, std::string_view token);
// Empties both cookies and lets them expire at once.
void ExpireSessionCookies(WebResponse& response);

}  // namespace kelvane::web
