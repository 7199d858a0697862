#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::web {

// One request parameter: a query parameter or a field of a url-encoded form
// body, decoded.
struct WebParam {
  std::string name;
  std::string value;
};

// A request as the dispatcher and the handlers see it, GET and POST alike.
struct WebRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the document path as received (percent-decoded)
  std::string remote_ip;
  std::string host;  // the Host header
  // The query parameters in their order, then the form fields in theirs.
  std::vector<WebParam> params;
  // How many of `params` come from the query; the rest are the form fields.
  std::size_t query_param_count = 0;
  // Every cookie of the Cookie headers, in their order, values as sent (not
  // decoded).
  std::vector<std::pair<std::string, std::string>> cookies;
  // Every header of the request; a name may repeat.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first parameter of that name (case-sensitive); empty
  // when there is none.
  std::string Param(std::string_view name) const;
  bool HasParam(std::string_view name) const;
  // The value of the first form field of that name (case-sensitive), never a
  // query parameter; empty when there is none.
  std::string FormField(std::string_view name) const;
  // The value of the first cookie of that name (case-sensitive); nullptr when
  // the request has none.
  const std::string* Cookie(std::string_view name) const;
  // The value of the first header of that name (ASCII letters without
  // regard to case); nullptr when the request has none.
  const std::string* Header(std::string_view name) const;
};

// A reply body that is read in pieces while it is sent, so that a large
// recording never sits in memory whole. The server sends the bytes of one
// range of it when the request asks for a satisfiable single range. Read on
// one thread at a time.
class WebBodySource {
 public:
  virtual ~WebBodySource() = default;
  // The length in bytes; fixed for the source's life.
  virtual std::uint64_t Size() const = 0;
  // Fills `out` with the bytes from `offset` on; fewer only when the source
  // fails, which ends the reply.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<char> out) = 0;
};

// A reply that a handler fills. Content type empty: "text/html" with the
// page's charset left to the page.
struct WebResponse {
  int status = 200;
  std::string body;
  // When set, the reply's body instead of `body`; ranges apply to it.
  std::shared_ptr<WebBodySource> stream;
  std::string content_type;
  // Extra header lines (Set-Cookie, Content-Disposition, Location, ...), in
  // order; a name may repeat.
  std::vector<std::pair<std::string, std::string>> headers;

  void AddHeader(std::string name, std::string value);
  // A 302 to `location`.
  void Redirect(std::string location);
};

}  // namespace kelvane::web
