#pragma once

namespace kelvane::web {

struct WebRequest;
struct WebResponse;

// Whether another site's page made the request: an Origin that is not this
// server's own host, or a browser's Sec-Fetch-Site that is neither
// same-origin nor the user's own navigation. The actions that change stored
// data refuse such requests.
bool IsCrossSite(const WebRequest& request);

// The refusal of a request from another site's page: 403, "Forbidden".
// True when `request` is one and `response` now holds the refusal.
bool RefusedAsCrossSite(const WebRequest& request, WebResponse& response);

}  // namespace kelvane::web
