/*
 * Two headers are checked in turn and either can mark a request as foreign; a request with neither
 * passes. RefusedAsCrossSite turns that verdict into a reply.
 */
#include "web/cross_site.h"

#include <string>
#include <string_view>

#include "core/config/time_texts.h"
#include "web/request_values.h"
#include "web/web_request.h"

namespace kelvane::web {

bool IsCrossSite(const WebRequest& request) {
  if (const std::string* origin = request.Header("Origin")) {
    const std::size_t scheme = origin->find("://");
    // Browsers send the Origin "null" for opaque origins; having no "://", it counts as foreign.
    if (scheme == std::string::npos) return true;
    const std::string_view host = std::string_view(*origin).substr(scheme + 3);
    if (request.host.empty() || !EqualsNoCase(host, request.host)) return true;
  }
  if (const std::string* site = request.Header("Sec-Fetch-Site")) {
    const std::string_view value = core::TrimText(*site);
    if (value != "same-origin" && value != "none") return true;
  }
  return false;
}

bool RefusedAsCrossSite(const WebRequest& request, WebResponse& response) {
  if (!IsCrossSite(request)) return false;
  // Starting afresh drops whatever the response already held.
  response = WebResponse{};
  response.status = 403;
  response.content_type = "text/plain";
  response.body = "Forbidden";
  return true;
}

}  // namespace kelvane::web
