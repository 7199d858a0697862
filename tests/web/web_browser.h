// A browser's side of Sorvic's web over real HTTP on 127.0.0.1, for the web
// tests and benches: form encoding and a client that keeps its cookies.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "web/web_request.h"

namespace kelvane::web::web_test {

// Every byte but letters and digits as %XX.
inline std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) {
      out.push_back(ch);
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 0x0f]};
    }
  }
  return out;
}

// A TCP connection to 127.0.0.1:`port` from the loopback address `from`
// (any of 127.0.0.0/8); -1 when it cannot be made.
inline int ConnectFrom(const char* from, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<std::uint16_t>(port));
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A browser's view of the site: its own cookies (a cookie set with
// "Max-Age=0" is dropped), no redirects followed.
class Browser {
 public:
  explicit Browser(int port) : client_("127.0.0.1", port) {}

  // How long a reply may take (httplib's default is 5 s).
  void SetReadTimeout(std::chrono::seconds timeout) { client_.set_read_timeout(timeout); }

  httplib::Result Get(const std::string& path, httplib::Headers extra = {}) {
    return Keep(client_.Get(path.c_str(), WithCookies(std::move(extra))));
  }
  httplib::Result Post(const std::string& path, const std::string& body,
                       httplib::Headers extra = {}) {
    return Keep(client_.Post(path.c_str(), WithCookies(std::move(extra)), body,
                             "application/x-www-form-urlencoded"));
  }
  // A form of these fields, each name and value encoded.
  httplib::Result PostForm(const std::string& path, const std::vector<WebParam>& fields) {
    std::string body;
    for (const auto& [name, value] : fields)
      body += (body.empty() ? "" : "&") + FormEncode(name) + "=" + FormEncode(value);
    return Post(path, body);
  }
  httplib::Result LogOn(const std::string& user, const std::string& password) {
    return Post("/logon", "username=" + FormEncode(user) + "&password=" + FormEncode(password));
  }

  std::map<std::string, std::string> cookies;
  std::vector<std::string> set_cookie_lines;  // of the last reply

 private:
  httplib::Headers WithCookies(httplib::Headers headers) const {
    std::string line;
    for (const auto& [name, value] : cookies) {
      if (!line.empty()) line += "; ";
      line += name + "=" + value;
    }
    if (!line.empty()) headers.emplace("Cookie", line);
    return headers;
  }

  httplib::Result Keep(httplib::Result result) {
    set_cookie_lines.clear();
    if (!result) return result;
    for (const auto& [name, value] : result->headers) {
      if (name != "Set-Cookie") continue;
      set_cookie_lines.push_back(value);
      const auto eq = value.find('=');
      const auto end = value.find(';');
      const std::string cookie = value.substr(0, eq);
      if (value.find("Max-Age=0") != std::string::npos) {
        cookies.erase(cookie);
      } else {
        cookies[cookie] = value.substr(eq + 1, end - eq - 1);
      }
    }
    return result;
  }

  httplib::Client client_;
};

}  // namespace kelvane::web::web_test
