#include "web/cross_site.h"

#include <string>
#include <string_view>

#include "web/web_request.h"

namespace kelvane::web {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsCrossSite(const WebRequest& request) {
  if (const std::string* origin = request.Header("Origin")) {
    const std::size_t scheme = origin->find("://");
    if (scheme == std::string::npos) return true;
    const std::string_view host = std::string_view(*origin).substr(scheme + 3);
    if (request.host.empty() || !EqualsNoCase(host, request.host)) return true;
  }
  if (const std::string* site = request.Header("Sec-Fetch-Site")) {
    const std::string_view value = Trimmed(*site);
    if (value != "same-origin" && value != "none") return true;
  }
  return false;
}

}  // namespace kelvane::web
