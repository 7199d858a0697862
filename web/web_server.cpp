#include "web/web_server.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <sys/socket.h>

#include "web/byte_range.h"
#include "web/connection_pool.h"
#include "web/request_dispatcher.h"
#include "web/request_values.h"

namespace kelvane::web {

namespace {

// What a streamed body's provider reads and writes at a time.
constexpr std::size_t kStreamPieceBytes = 64 * 1024;

// "a=1&b=2" into decoded parameters, in their order. A part without "="
// is a name with an empty value.
void AppendUrlEncoded(std::string_view text, std::vector<WebParam>& params) {
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view part = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (part.empty()) continue;
    const std::size_t eq = part.find('=');
    WebParam param;
    param.name = httplib::detail::decode_url(std::string(part.substr(0, eq)), true);
    if (eq != std::string_view::npos) {
      param.value = httplib::detail::decode_url(std::string(part.substr(eq + 1)), true);
    }
    params.push_back(std::move(param));
  }
}

// Every "name=value" of the Cookie headers, blanks around each pair removed.
void AppendCookies(const httplib::Request& req,
                   std::vector<std::pair<std::string, std::string>>& cookies) {
  const auto range = req.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view text = it->second;
    while (!text.empty()) {
      const std::size_t semi = text.find(';');
      std::string_view pair = text.substr(0, semi);
      text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
      while (!pair.empty() && pair.front() == ' ')
        pair.remove_prefix(1);
      while (!pair.empty() && pair.back() == ' ')
        pair.remove_suffix(1);
      const std::size_t eq = pair.find('=');
      if (pair.empty() || eq == std::string_view::npos) continue;
      cookies.emplace_back(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
    }
  }
}

WebRequest ToWebRequest(const httplib::Request& req, std::string_view form_body) {
  WebRequest request;
  request.method = req.method;
  request.path = req.path;
  request.remote_ip = req.remote_addr;
  request.host = req.get_header_value("Host");
  const std::size_t query = req.target.find('?');
  if (query != std::string::npos)
    AppendUrlEncoded(std::string_view(req.target).substr(query + 1), request.params);
  request.query_param_count = request.params.size();
  AppendUrlEncoded(form_body, request.params);
  AppendCookies(req, request.cookies);
  for (const auto& [name, value] : req.headers)
    request.headers.emplace_back(name, value);
  return request;
}

// The body of `source` from `first` on, `kStreamPieceBytes` at a time, as
// httplib asks for it.
httplib::ContentProvider StreamFrom(std::shared_ptr<WebBodySource> source, std::uint64_t first) {
  auto buffer = std::make_shared<std::vector<char>>(kStreamPieceBytes);
  return [source = std::move(source), first, buffer](std::size_t offset, std::size_t length,
                                                     httplib::DataSink& sink) {
    const std::size_t want = std::min(length, buffer->size());
    const std::size_t got = source->ReadAt(first + offset, std::span(buffer->data(), want));
    if (got == 0) return false;
    return sink.write(buffer->data(), got);
  };
}

void ToHttplibResponse(const httplib::Request& req, WebResponse response, httplib::Response& res) {
  // httplib 0.11 cuts every reply to a Range request itself, without
  // clipping the range to the body or refusing one past its end: ranges are
  // applied here, to streamed bodies only. The request object is httplib's
  // own modifiable one, handed to the handler as const.
  const_cast<httplib::Request&>(req).ranges.clear();
  res.status = response.status;
  for (auto& [name, value] : response.headers)
    res.set_header(name.c_str(), value);
  const std::string content_type =
      response.content_type.empty() ? "text/html" : response.content_type;
  if (!response.stream) {
    res.set_content(std::move(response.body), content_type.c_str());
    return;
  }
  const std::uint64_t size = response.stream->Size();
  const std::string range_header = req.get_header_value("Range");
  ByteRange range;
  range.length = size;
  if (response.status == 200 && req.has_header("Range"))
    range = ChooseByteRange(&range_header, size);
  res.set_header("Accept-Ranges", "bytes");
  if (range.kind == ByteRange::Kind::kUnsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    res.set_content("", "text/plain");
    return;
  }
  if (range.kind == ByteRange::Kind::kPart) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                        std::to_string(range.first + range.length - 1) + "/" +
                                        std::to_string(size));
  }
  if (range.length == 0) {
    res.set_content("", content_type.c_str());
    return;
  }
  res.set_content_provider(static_cast<std::size_t>(range.length), content_type,
                           StreamFrom(std::move(response.stream), range.first));
}

}  // namespace

// httplib's server with a longer listen queue than the one built into the
// library (5), so that a burst of connections is not held back by the
// kernel's retries.
class HttpServer final : public httplib::Server {
 public:
  void SetListenBacklog(int backlog) {
    // Linux takes a second listen() on a listening socket as a new backlog.
    ::listen(svr_sock_, backlog);
  }
};

class WebServer::Impl {
 public:
  explicit Impl(const RequestDispatcher& dispatcher) : dispatcher_(dispatcher) {
    // httplib takes ownership of the queue it is given.
    server_.new_task_queue = [] {
      return std::make_unique<ConnectionPool>(kMaxPoolThreads).release();
    };
    server_.set_keep_alive_max_count(kKeepAliveMaxRequests);
    server_.set_keep_alive_timeout(kKeepAliveSeconds);
    server_.set_read_timeout(kReadWriteTimeoutSeconds);
    server_.set_write_timeout(kReadWriteTimeoutSeconds);
    server_.set_payload_max_length(kMaxBodyBytes);
    // A reply's head and body go out in separate writes; without this the
    // second waits for the client's delayed acknowledgement.
    server_.set_tcp_nodelay(true);
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          res.status = 500;
          res.set_content("Internal server error", "text/plain");
        });
    server_.Get(
        ".*", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, {}, res); });
    // POST bodies are read here, not by httplib's form parser, whose limit
    // for url-encoded bodies is fixed when the library is built.
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
      std::string body;
      const bool read = reader([&body](const char* data, std::size_t length) {
        body.append(data, length);
        return true;
      });
      if (!read) return;  // the status (413, 400) is set by the reader
      const bool form = StartsWithNoCase(req.get_header_value("Content-Type"),
                                         "application/x-www-form-urlencoded");
      Serve(req, form ? std::string_view(body) : std::string_view(), res);
    });
  }

  bool Start(const std::string& bind_address, int port, std::string& reason) {
    errno = 0;
    const bool bound = port == 0 ? (port_ = server_.bind_to_any_port(bind_address)) > 0
                                 : server_.bind_to_port(bind_address, port);
    if (!bound) {
      const int error = errno;
      reason = error != 0 ? std::generic_category().message(error) : "the address cannot be bound";
      port_ = 0;
      return false;
    }
    if (port != 0) port_ = port;
    server_.SetListenBacklog(kListenBacklog);
    listener_ = std::thread([this] {
      server_.listen_after_bind();
      listener_done_ = true;
    });
    // httplib's stop does nothing until the listener runs: wait for it, so
    // that a Stop right after Start cannot miss it.
    while (!server_.is_running() && !listener_done_)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }

  // httplib's stop closes the listening socket; the listener then shuts its
  // pool down, which waits for every running request.
  ~Impl() {
    server_.stop();
    if (listener_.joinable()) listener_.join();
  }

  int Port() const { return port_; }

 private:
  void Serve(const httplib::Request& req, std::string_view form_body, httplib::Response& res) {
    const WebRequest request = ToWebRequest(req, form_body);
    WebResponse response;
    dispatcher_.Dispatch(request, response);
    ToHttplibResponse(req, std::move(response), res);
  }

  const RequestDispatcher& dispatcher_;
  HttpServer server_;
  std::thread listener_;
  std::atomic<bool> listener_done_{false};
  int port_ = 0;
};

WebServer::WebServer(const RequestDispatcher& dispatcher) : dispatcher_(dispatcher) {}

WebServer::~WebServer() {
  Stop();
}

bool WebServer::Start(const std::string& bind_address, int port, std::string& reason) {
  if (impl_) return true;
  auto impl = std::make_unique<Impl>(dispatcher_);
  if (!impl->Start(bind_address, port, reason)) return false;
  impl_ = std::move(impl);
  return true;
}

void WebServer::Stop() {
  impl_.reset();
}

bool WebServer::IsRunning() const {
  return impl_ != nullptr;
}

int WebServer::Port() const {
  return impl_ ? impl_->Port() : 0;
}

}  // namespace kelvane::web
