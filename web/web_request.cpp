/*
 * Looks up parameters, cookies and headers of a request by linear search, where the first match
 * wins, and fills in reply headers and redirects.
 */
#include "web/web_request.h"

namespace kelvane::web {

// For "a=1&a=2" the result for "a" is "1". Only HasParam tells an empty value from a missing one.
std::string WebRequest::Param(std::string_view name) const {
  for (const WebParam& p : params) {
    if (p.name == name) return p.value;
  }
  return {};
}

bool WebRequest::HasParam(std::string_view name) const {
  for (const WebParam& p : params) {
    if (p.name == name) return true;
  }
  return false;
}

std::string WebRequest::FormField(std::string_view name) const {
  // With two query parameters and one form field, the search starts at index 2.
  for (std::size_t i = query_param_count; i < params.size(); ++i) {
    if (params[i].name == name) return params[i].value;
  }
  return {};
}

// The pointer refers into `cookies` and ends with that entry.
const std::string* WebRequest::Cookie(std::string_view name) const {
  for (const auto& [key, value] : cookies) {
    if (key == name) return &value;
  }
  return nullptr;
}

const std::string* WebRequest::Header(std::string_view name) const {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (const auto& [key, value] : headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i)
      same = lower(key[i]) == lower(name[i]);
    if (same) return &value;
  }
  return nullptr;
}

void WebResponse::AddHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

void WebResponse::Redirect(std::string location) {
  // The body and earlier headers are kept.
  status = 302;
  AddHeader("Location", std::move(location));
}

}  // namespace kelvane::web
