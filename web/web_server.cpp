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

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "platform/unique_fd.h"
#include "web/buffered_socket_stream.h"
#include "web/byte_range.h"
#include "web/client_connection.h"
#include "web/connection_pool.h"
#include "web/connection_quota.h"
#include "web/request_dispatcher.h"
#include "web/request_head_reader.h"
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

// httplib's task queue that runs each job at once on the listening thread:
// the only job httplib gives it is the hand-over of an accepted connection,
// which takes no time (see HttpServer).
class RunAtOnce final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> job) override { job(); }
  void shutdown() override {}
};

// The remote address of an accepted socket, as the quota counts it.
std::string PeerAddress(int fd) {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  char text[INET6_ADDRSTRLEN] = {};
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return {};
  if (addr.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  else if (addr.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text,
                sizeof text);
  return text;
}

// Every open connection costs a descriptor: the usual soft limit of 1024
// would stop the accept loop long before the connection limits do.
void RaiseDescriptorLimit(std::size_t connections) {
  constexpr rlim_t kForTheRest = 1024;  // files, databases, the boxes' sockets
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, connections + kForTheRest);
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

// httplib's server, with its connections kept by Sorvic's own parts.
// httplib accepts and, for each request, parses, routes and writes the reply
// (process_request). What it does with a connection in between would let
// slow clients take the server: a pool thread per connection that waits on
// every read with a time-out per read (a header line every few seconds
// holds the thread for ever), and an unbounded queue behind the pool. So
// process_and_close_socket, which httplib calls for every accepted socket
// through the task queue (which runs it at once on the listening thread),
// admits the connection within the quota and gives it to the head reader;
// the head reader hands complete heads to the pool, which serves one request
// and gives the connection back to the head reader to wait for the next.
class HttpServer final : public httplib::Server {
 public:
  explicit HttpServer(const ServerLimits& limits)
      : limits_(limits),
        quota_(limits.max_connections_per_address, limits.max_connections),
        pool_(limits.max_workers, limits.max_waiting_requests,
              [this](ClientConnection connection) { ServeRequest(std::move(connection)); }),
        heads_(limits, [this](ClientConnection& connection) { return pool_.TryPost(connection); }) {
    // httplib takes ownership of the queue it is given.
    new_task_queue = [] { return std::make_unique<RunAtOnce>().release(); };
  }
  ~HttpServer() override { StopConnections(); }

  void SetListenBacklog(int backlog) {
    // Linux takes a second listen() on a listening socket as a new backlog.
    ::listen(svr_sock_, backlog);
  }

  // Closes the connections between requests, lets the running requests end
  // and joins their threads; after the listening thread has ended. The
  // head reader goes first, so that a request that ends meanwhile closes its
  // connection instead of handing it back.
  void StopConnections() {
    heads_.Stop();
    pool_.Shutdown();
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    ClientConnection connection;
    connection.socket = platform::UniqueFd(sock);
    connection.address = PeerAddress(sock);
    auto ticket = quota_.Admit(connection.address);
    if (!ticket) {
      SendServiceUnavailable(sock);
      return false;
    }
    connection.ticket = std::move(*ticket);
    // A reply's head and body go out in separate writes; without this the
    // second waits for the client's delayed acknowledgement.
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    heads_.Wait(std::move(connection), true);
    return true;
  }

  // One request of `connection`, whose head is in its unread bytes; then
  // the connection waits for its next request, unless it is to close.
  void ServeRequest(ClientConnection connection) {
    ++connection.served;
    const bool last = connection.served >= limits_.max_requests_per_connection || !is_running();
    bool closed = false;
    bool written = false;
    {
      BufferedSocketStream stream(connection, limits_.read_write_timeout);
      written = process_request(stream, last, closed, nullptr);
    }
    if (!written || closed || last) return;
    heads_.Wait(std::move(connection), false);
  }

  const ServerLimits limits_;
  ConnectionQuota quota_;
  ConnectionPool pool_;
  RequestHeadReader heads_;
};

class WebServer::Impl {
 public:
  Impl(const RequestDispatcher& dispatcher, const ServerLimits& limits)
      : dispatcher_(dispatcher), server_(limits) {
    server_.set_payload_max_length(limits.max_body_bytes);
    server_.set_tcp_nodelay(true);
    // What the replies' Keep-Alive header announces; the head reader keeps it.
    server_.set_keep_alive_max_count(static_cast<std::size_t>(limits.max_requests_per_connection));
    server_.set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(limits.keep_alive).count());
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

  bool Start(const std::string& bind_address, int port, const ServerLimits& limits,
             std::string& reason) {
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
    RaiseDescriptorLimit(limits.max_connections);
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

  // httplib's stop closes the listening socket and the listener ends; then
  // the connections close, once every running request has ended.
  ~Impl() {
    server_.stop();
    if (listener_.joinable()) listener_.join();
    server_.StopConnections();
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

WebServer::WebServer(const RequestDispatcher& dispatcher, ServerLimits limits)
    : dispatcher_(dispatcher), limits_(limits) {}

WebServer::~WebServer() {
  Stop();
}

bool WebServer::Start(const std::string& bind_address, int port, std::string& reason) {
  if (impl_) return true;
  auto impl = std::make_unique<Impl>(dispatcher_, limits_);
  if (!impl->Start(bind_address, port, limits_, reason)) return false;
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
