#include "web/web_server.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/version.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_folder.h"
#include "web/page_template.h"
#include "web/request_dispatcher.h"
#include "web/template_filler.h"
#include "web/web_access.h"
#include "web_browser.h"

namespace kelvane::web {
namespace {

using web_test::ConnectFrom;

using core::TextId;
using namespace std::chrono_literals;

// These texts are searched for in reply bodies to tell the pages apart, because the log-on form
// and the "not logged on" page both come with status 200.
constexpr std::string_view kLoginForm =
    "<form name=\"logonform\" action=\"logon\" method=\"POST\">";
constexpr std::string_view kNotLoggedOn = "您尚未登录! <br /><a href=\"Index.html\">登录</a>";
constexpr std::string_view kNotFound = " was not found on this server.";
// Must match the session the fixture adds for alice. It views a whole string literal, so its
// `data()` is null-terminated and can serve as a C string.
constexpr std::string_view kAliceCookie = "UserName=alice; SessionToken=token-a";

// The sessions this test hands out, by user name and token.
class TestSessions final : public SessionLookup {
 public:
  void Add(std::string name, std::string token, NavigationRights rights = {}) {
    std::lock_guard lock(lock_);
    sessions_.push_back({std::move(name), std::move(token), rights});
  }

  // Both name and token must match exactly, so alice with "token-b" gets no session. The session's
  // number is its position in the list: the first one added is 0. Of two equal entries the earlier
  // one wins.
  std::optional<WebSession> FindSessionByCookie(std::string_view user, std::string_view token,
                                                bool) override {
    std::lock_guard lock(lock_);
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
      if (sessions_[i].name == user && sessions_[i].token == token) {
        return WebSession{static_cast<int>(i), sessions_[i].name, sessions_[i].rights};
      }
    }
    return std::nullopt;
  }

 private:
  struct Entry {
    std::string name;
    std::string token;
    NavigationRights rights;
  };
  std::mutex lock_;
  std::vector<Entry> sessions_;
};

// A listening TCP socket on 127.0.0.1 that holds a port.
class PortHolder {
 public:
  // The port in the zeroed address is 0, so the system picks a free one at bind; `getsockname`
  // then overwrites `addr` with the real port. Listening keeps that port taken until the
  // destructor closes the socket.
  PortHolder() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      // A fatal `ASSERT_` returns from its function and cannot be used in a constructor, so the
      // failure is recorded and construction goes on.
      ADD_FAILURE() << "cannot hold a port";
    }
    port_ = ntohs(addr.sin_port);
  }
  ~PortHolder() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// Loops because `send` may take only part of the bytes. The server may close while a test is still
// sending: `MSG_NOSIGNAL` then turns the fatal SIGPIPE into an error, and the quiet return lets
// the caller go on to read the reply.
void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// What the server sends on `fd` until it closes the connection, or until
// `within` passes; `closed` tells which.
std::string ReadUntilClosed(int fd, std::chrono::milliseconds within, bool* closed = nullptr) {
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + within;
  if (closed) *closed = false;
  for (;;) {
    // The time left is worked out anew on each round, so bytes that keep arriving cannot stretch
    // the total wait past `within`. The cast cuts fractions: with 0.9 ms left it gives 0 and the
    // read ends.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return reply;
    pollfd entry{fd, POLLIN, 0};
    // A time-out or an interrupted `poll` goes back to the deadline check, which decides whether
    // to stop.
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative value an error such as a reset; both count as closed,
    // and what was read before is kept.
    if (n <= 0) {
      if (closed) *closed = true;
      return reply;
    }
    reply.append(buffer, static_cast<std::size_t>(n));
  }
}

// Lets this process hold `descriptors` files, as far as its hard limit allows.
void AllowDescriptors(rlim_t descriptors) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // The limit is only ever raised: a process that may already open enough files is left alone.
  if (limit.rlim_cur >= descriptors) return;
  // The soft limit cannot exceed the hard one, so asking for 4,096 under a hard limit of 1,024
  // gives 1,024.
  limit.rlim_cur = std::min(descriptors, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Builds a site that is configured but not yet serving, so that a test can add sessions, files or
// handlers before it calls `Start`.
class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest() {
    EXPECT_FALSE(state_.InitGlobals());
    // The callback takes the lock because `LinesWith` reads the same list, and lines may be logged
    // from other threads than the test's.
    state_.logs.SetOnCoreLogLine([this](const std::string& line) {
      std::lock_guard lock(lines_lock_);
      lines_.push_back(line);
    });
    sessions_.Add("alice", "token-a", {.view_right = true, .search_scope = true});
    RequestDispatcher& dispatcher = web_.Dispatcher();
    dispatcher.SetSessionLookup(&sessions_);
    // Echoes the length of the user name rather than the name: a request without one gives "logon
    // 0", and a form with 9,216 characters gives "logon 9216", which proves that the whole value
    // arrived.
    dispatcher.Register(
        WebAction::Logon, [](const WebRequest& request, const WebSession*, WebResponse& response) {
          response.body = "logon " + std::to_string(request.Param("username").size());
        });
    // Joins the two values with a space, so empty credentials leave "login " followed by one more
    // space.
    dispatcher.Register(WebAction::Login,
                        [](const WebRequest& request, const WebSession*, WebResponse& response) {
                          const LoginCredentials credentials = LoginCredentialsOf(request);
                          response.body = "login " + credentials.user + " " + credentials.pass;
                        });
    dispatcher.Register(WebAction::Logout, [](const WebRequest&, const WebSession*,
                                              WebResponse& response) { response.body = "logout"; });
    // Fills the real search template instead of echoing, so tests can check the header as a user
    // sees it. It dereferences the session, so tests ask for this page with a cookie that names
    // one.
    dispatcher.Register(WebAction::SearchPage, [this](const WebRequest&, const WebSession* session,
                                                      WebResponse& response) {
      const auto texts = state_.Texts.get();
      response.body = TemplateFiller(TemplateText(PageTemplate::Search))
                          .FillCommon(*texts)
                          .FillHeader(*texts, *session, HeaderLinks::Search)
                          .Page();
    });
  }

  // Starts as the recorder does, with web access on at `port` (0: a free one).
  void Start(int port = 0) {
    // The settings must be in place before `StartWebServer`, which takes the switch and the port
    // from them; with the switch left at its default the server stays off.
    state_.SystemSettings.update([port](core::Settings& settings) {
      settings.WebAccessInfo.RunEnable = true;
      settings.WebAccessInfo.RunPort = port;
    });
    web_.StartWebServer();
  }

  // Makes a new client on each call, so requests share no connection, and asks for the port each
  // time, so it still finds the server after a port change. Call it only after the server has
  // started.
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", web_.Port());
    client.set_read_timeout(10, 0);
    client.set_write_timeout(10, 0);
    return client;
  }

  // An empty cookie sends no Cookie header at all, which is how a visitor without a session is
  // played.
  httplib::Result Get(const std::string& path, std::string_view cookie = {}) const {
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", std::string(cookie));
    return Client().Get(path, headers);
  }

  // How many shown log lines (system and web) hold `text`.
  int LinesWith(std::string_view text) {
    // Queued lines are delivered before the lock is taken: the callback locks the same mutex, and
    // a `std::mutex` must not be locked twice by one thread. The count covers the fixture's whole
    // life, so a second start brings it to 2.
    state_.logs.DeliverQueuedLines();
    std::lock_guard lock(lines_lock_);
    int count = 0;
    // Each comparison adds 0 or 1, so a line that holds the text twice still counts once.
    for (const std::string& line : lines_)
      count += line.find(text) != std::string::npos;
    return count;
  }

  std::string Text(TextId id) const { return (*state_.Texts.get())[id]; }

  // The order of these members matters. `secrets_` and `state_` are built from the folder, and
  // `web_` from `state_`; destruction runs in reverse, so `web_` goes first, while the sessions,
  // the log lines and their lock still exist.
  test_support::TempFolder home_{"kelvane-web"};
  platform::ManualClock clock_;
  platform::SecretBox secrets_{home_ / "secret.key"};
  core::CoreState state_{home_ / "home", secrets_, clock_};
  TestSessions sessions_;
  std::mutex lines_lock_;
  std::vector<std::string> lines_;
  WebAccess web_{state_, "127.0.0.1"};
};

TEST_F(WebServerTest, PathRules) {
  enum class Cookie { None, Alice, WrongToken };
  struct Case {
    const char* path;
    Cookie cookie;
    int status;
    std::string_view body_holds;
  };
  // Case matters in a path: "/Index.html" is the log-on form, while "/index.html" is an unknown
  // page. Without a session an unknown page mostly gives the "not logged on" text with 200, and
  // with one a 404. The parameters of "/login" count by place as well as by name: "pass=b&user=a"
  // yields two empty values, hence "login" and two spaces, and "user=a" alone is a 404.
  const Case cases[] = {
      {"/", Cookie::None, 200, kLoginForm},
      {"/Index.html", Cookie::None, 200, kLoginForm},
      {"/Index.html%09", Cookie::None, 200, kLoginForm},
      {"/index.html", Cookie::None, 200, kNotLoggedOn},
      {"/index.html", Cookie::Alice, 404, kNotFound},
      {"/logon", Cookie::None, 200, "logon 0"},
      {"/LOGON", Cookie::None, 200, kNotLoggedOn},
      {"/LOGON", Cookie::Alice, 200, "logon 0"},
      {"/login?user=a", Cookie::None, 404, kNotFound},
      {"/login?user=a&pass=b", Cookie::None, 200, "login a b"},
      {"/login?USER=a&Pass=b&x=1", Cookie::None, 200, "login a b"},
      {"/login?pass=b&user=a", Cookie::None, 200, "login  "},
      {"/Login?user=a&pass=b", Cookie::Alice, 404, kNotFound},
      {"/LogOut.html", Cookie::Alice, 200, "logout"},
      {"/logout.html", Cookie::None, 200, kNotLoggedOn},
      {"/logout.html", Cookie::WrongToken, 200, kNotLoggedOn},
      {"/search", Cookie::Alice, 404, kNotFound},
      {"/Search.html", Cookie::Alice, 200, "<b>alice</b>"},
      {"/search.html", Cookie::Alice, 404, kNotFound},
      {"/print.css", Cookie::None, 200, kNotLoggedOn},
      {"/print.css", Cookie::Alice, 200, "Printed pages"},
      {"/logo.gif", Cookie::None, 404, kNotFound},
      {"/RegisterMonOCX.rar", Cookie::Alice, 404, kNotFound},
  };
  Start();
  ASSERT_TRUE(web_.IsRunning());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const char* cookie = c.cookie == Cookie::Alice        ? kAliceCookie.data()
                         : c.cookie == Cookie::WrongToken ? "UserName=alice; SessionToken=token-b"
                                                          : "";
    // Each row must hold for both methods, so a page may not depend on how it was asked for.
    for (const char* method : {"GET", "POST"}) {
      SCOPED_TRACE(method);
      httplib::Headers headers;
      if (*cookie != '\0') headers.emplace("Cookie", cookie);
      const auto result =
          std::string_view(method) == "GET"
              ? Client().Get(c.path, headers)
              : Client().Post(c.path, headers, "", "application/x-www-form-urlencoded");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, c.status);
      EXPECT_NE(result->body.find(c.body_holds), std::string::npos) << result->body;
      // `rfind(prefix, 0) == 0` means "starts with". The rows include 404 replies, so error pages
      // must be sent as text too.
      EXPECT_EQ(result->get_header_value("Content-Type").rfind("text/", 0), 0u);
    }
  }
}

TEST_F(WebServerTest, NotFoundPageEscapesThePath) {
  Start();
  // The cookie is needed to get to the 404 page: without a session an unknown path is answered
  // with the "not logged on" text.
  const auto result = Get("/<script>alert(1)</script>", kAliceCookie);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
  EXPECT_EQ(
      result->body,
      "The requested URL /&lt;script&gt;alert(1)&lt;/script&gt; was not found on this server.");
}

TEST_F(WebServerTest, PlaceholderInAUserNameIsShownAsText) {
  // The name is itself a placeholder of the template. If names went in raw and were filled again,
  // the header would show the log-out text in their place; the braces must come out as &#123; and
  // &#125; instead.
  sessions_.Add("{%LOGOUT%}<i>", "token-x");
  Start();
  const auto result = Get("/Search.html", "UserName={%LOGOUT%}<i>; SessionToken=token-x");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_NE(result->body.find("<b>&#123;%LOGOUT%&#125;&lt;i&gt;</b>"), std::string::npos)
      << result->body;
  // Holds for the whole page: the name adds no live placeholder, and the template's own one has
  // been replaced, as the next check confirms.
  EXPECT_EQ(result->body.find("{%LOGOUT%}"), std::string::npos);
  EXPECT_NE(result->body.find(">" + Text(TextId::WebLogOut) + "</a>"), std::string::npos);
  // Without the view right there is no channel-states link; the statistics link is always there.
  EXPECT_EQ(result->body.find("ChannelsState.html"), std::string::npos);
  EXPECT_NE(result->body.find("<a href=\"Statistic.html\">"), std::string::npos);
}

TEST_F(WebServerTest, StaticFilesCarryTheirTypesAndNosniff) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"/callin.gif", "image/gif"},       {"/callout.gif", "image/gif"},
      {"/callnoanswer.gif", "image/gif"}, {"/unknowdirection.gif", "image/gif"},
      {"/offhook_in.gif", "image/gif"},   {"/offhook_out.gif", "image/gif"},
      {"/onhook.gif", "image/gif"},       {"/ringing.gif", "image/gif"},
      {"/offline.gif", "image/gif"},      {"/index.jpg", "image/jpeg"},
      {"/print.css", "text/css"},         {"/print_index.css", "text/css"},
  };
  // Adds chanpic0.bmp to chanpic7.bmp, which brings the list to 20 files.
  for (int i = 0; i < 8; ++i)
    files.emplace_back("/chanpic" + std::to_string(i) + ".bmp", "image/bmp");
  // The opening bytes that belong to each type, so that a file served under the wrong name or type
  // is noticed even when its header looks right.
  const std::pair<std::string_view, std::string_view> magic[] = {{"image/gif", "GIF89a"},
                                                                 {"image/bmp", "BM"},
                                                                 {"image/jpeg", "\xFF\xD8\xFF"},
                                                                 {"text/css", "/* "}};
  Start();
  for (const auto& [path, type] : files) {
    SCOPED_TRACE(path);
    // Sent with a session because some of these files, "/print.css" for one, are withheld from
    // visitors who have not logged on.
    const auto result = Get(path, kAliceCookie);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), type);
    EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
    for (const auto& [magic_type, prefix] : magic) {
      if (magic_type == type) {
        EXPECT_EQ(result->body.rfind(prefix, 0), 0u);
      }
    }
  }
}

TEST_F(WebServerTest, LogoAndControlArchiveComeFromTheSystemFolder) {
  // The length is given because the text holds a null byte, at which a plain conversion would
  // stop: 11 characters, the null and 5 more make 17. A reply cut at the null would then fail the
  // comparison.
  const std::string logo("GIF89a-logo\0bytes", 17);
  const std::string archive("Rar!\x1a\x07\0archive", 15);
  home_.Write(std::filesystem::path("home") / core::kSystemFolder / "logo.gif", logo);
  home_.Write(std::filesystem::path("home") / core::kSystemFolder / "RegisterMonOCX.rar", archive);
  Start();

  // The logo is fetched without a cookie, since it has to show before log-on; the archive below is
  // fetched with one.
  const auto picture = Get("/logo.gif");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->body, logo);
  EXPECT_EQ(picture->get_header_value("Content-Type"), "image/gif");

  const auto download = Get("/RegisterMonOCX.rar", kAliceCookie);
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->body, archive);
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(download->get_header_value("Content-Disposition"),
            "attachment; filename=\"RegisterMonOCX.rar\"");
}

TEST_F(WebServerTest, ShippedLogoIsServedOnceCopiedIntoTheHome) {
  const std::filesystem::path resources = std::filesystem::path(KELVANE_SOURCE_DIR) / "resources";
  ASSERT_FALSE(core::CopyMissingResources(resources, home_ / "home"));
  // Reads the file from the source tree, not the copy in the home folder, so the comparison covers
  // both the copying and the serving.
  std::ifstream file(resources / "System" / "logo.gif", std::ios::binary);
  const std::string shipped((std::istreambuf_iterator<char>(file)), {});
  // Stops here if the file could not be read: `shipped` would be empty and the later comparison
  // would mean nothing.
  ASSERT_EQ(shipped.rfind("GIF89a", 0), 0u);
  Start();

  const auto picture = Get("/logo.gif");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->body, shipped);
}

TEST_F(WebServerTest, BodyAndUrlLimits) {
  Start();
  // 9 KiB is fine in a form body but too long in a URL, as the 414 below shows; only a far larger
  // body, here 10 MiB, is refused with 413.
  const auto form =
      Client().Post("/logon", "username=" + std::string(9 * 1024, 'x') + "&password=p",
                    "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_EQ(form->body, "logon " + std::to_string(9 * 1024));

  const auto huge = Client().Post("/logon", std::string(10 * 1024 * 1024, 'x'),
                                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);

  const auto long_url = Get("/Index.html?x=" + std::string(9 * 1024, 'y'));
  ASSERT_TRUE(long_url);
  EXPECT_EQ(long_url->status, 414);

  // The server still answers.
  const auto after = Get("/");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST_F(WebServerTest, IdleConnectionsDoNotHoldOffAnotherClient) {
  Start();
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(web_.Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << i;
    idle.push_back(fd);
  }
  // Each idle connection waits for its keep-alive time-out on a pool thread;
  // the next client is served meanwhile, well inside its read time-out.
  const auto result = Get("/");
  // Not a fatal check, so that a failure still reaches the loop that closes the 200 sockets.
  EXPECT_TRUE(result);
  if (result) {
    EXPECT_EQ(result->status, 200);
  }
  for (int fd : idle)
    ::close(fd);
}

TEST_F(WebServerTest, HeadsPastTheirTotalLimitAreRefusedWith431) {
  Start();
  // Header lines of 7,000 bytes each: well within the limit of one line.
  const auto head = [](int lines) {
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < lines; ++i)
      request += "X-Pad-" + std::to_string(i) + ": " + std::string(7000, 'a') + "\r\n";
    // "Connection: close" makes the served request end with a close as well, so `closed` is
    // expected in all three cases.
    return request + "Connection: close\r\n\r\n";
  };
  // A padding line takes about 7,011 bytes, so 8 lines make some 56,000 and pass, while 10 make
  // some 70,000 and are refused: the limit on the total lies between. With 100 lines the refusal
  // may come while the client is still sending.
  const struct {
    int lines;
    std::string_view status;
  } cases[] = {{8, "HTTP/1.1 200 "}, {10, "HTTP/1.1 431 "}, {100, "HTTP/1.1 431 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines");
    const int fd = ConnectFrom("127.0.0.1", web_.Port());
    ASSERT_GE(fd, 0);
    SendAll(fd, head(c.lines));
    bool closed = false;
    const std::string reply = ReadUntilClosed(fd, 20s, &closed);
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_EQ(reply.rfind(c.status, 0), 0u) << reply.substr(0, 80);
  }
  // The server still answers.
  const auto after = Get("/");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

// Clients that send a header line now and then, more of them than the
// server has threads, from a few addresses: another user is answered all
// the same.
TEST_F(WebServerTest, AUserIsAnsweredWhileManySlowClientsHang) {
  // Both ends of each connection live in this process, so 600 clients alone need about 1,200
  // descriptors.
  AllowDescriptors(4096);
  Start();
  constexpr int kSlowClients = 600;
  const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  std::vector<int> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    // Spreads the clients evenly, 200 to an address, to stay clear of the limit on connections
    // from one address. The user who is to be answered comes from another one.
    const int fd = ConnectFrom(addresses[i % 3], web_.Port());
    ASSERT_GE(fd, 0) << i;
    // The blank line that ends a head is left out, so these requests never become complete.
    SendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n");
    slow.push_back(fd);
  }
  // Has its own client because the 5 s time-outs are the point of the test; `Client()` would wait
  // up to 10 s.
  httplib::Client client("127.0.0.1", web_.Port());
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(5, 0);
  const auto result = client.Get("/Search.html", {{"Cookie", std::string(kAliceCookie)}});
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 200);
  EXPECT_NE(result->body.find("<b>alice</b>"), std::string::npos);
  for (const int fd : slow)
    ::close(fd);
}

// A request that trickles in, a header line or a byte of its form every
// 100 ms (each well inside any time-out of a read), is closed when its
// deadline passes, unserved.
TEST_F(WebServerTest, ARequestThatTricklesPastItsDeadlineIsClosed) {
  // Raised on a server thread and read by the test. It is declared before `server`, so it outlives
  // the server whose handler refers to it.
  std::atomic<int> served{0};
  web_.Dispatcher().Register(WebAction::Logon,
                             [&](const WebRequest&, const WebSession*, WebResponse& response) {
                               ++served;
                               response.body = "served";
                             });
  ServerLimits limits;
  limits.head_deadline = 1s;
  // A separate server with a short deadline; it shares the fixture's dispatcher, while `web_`
  // itself is not started in this test.
  WebServer server(web_.Dispatcher(), limits);
  std::string reason;
  ASSERT_TRUE(server.Start("127.0.0.1", 0, reason)) << reason;
  // Neither request can finish in time. The head never gets its blank line; the body promises
  // 1,000 bytes, has 9 at the start and gains one per 100 ms, which would take about 99 s against
  // the 10 s allowed below.
  const struct {
    const char* name;
    std::string start;  // sent at once
    std::string piece;  // then sent every 100 ms
  } cases[] = {
      {"head", "POST /logon HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-Line: 1\r\n"},
      {"body",
       "POST /logon HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
       "application/x-www-form-urlencoded\r\nContent-Length: 1000\r\n\r\nusername=",
       "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ConnectFrom("127.0.0.1", server.Port());
    ASSERT_GE(fd, 0);
    SendAll(fd, c.start);
    bool closed = false;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!closed && std::chrono::steady_clock::now() < give_up) {
      SendAll(fd, c.piece);
      // Also sets the pace: while the connection stays open, this call lasts the 100 ms between
      // two pieces.
      const std::string reply = ReadUntilClosed(fd, 100ms, &closed);
      EXPECT_EQ(reply.find("served"), std::string::npos);
    }
    ::close(fd);
    EXPECT_TRUE(closed) << "the connection outlived its request's deadline";
  }
  EXPECT_EQ(served, 0);
}

TEST_F(WebServerTest, ConnectionsPastTheirAddresssLimitAreRefusedAtOnce) {
  AllowDescriptors(4096);
  Start();
  // Taken from the default limits, which the fixture's server is expected to use, so the test
  // follows when that number changes.
  const std::size_t allowed = ServerLimits{}.max_connections_per_address;
  std::vector<int> held;
  for (std::size_t i = 0; i < allowed; ++i) {
    const int fd = ConnectFrom("127.0.0.5", web_.Port());
    ASSERT_GE(fd, 0) << i;
    held.push_back(fd);
  }
  // The connection itself still succeeds, since the system completes it; the refusal is the 503
  // that arrives although no request was sent.
  const int refused = ConnectFrom("127.0.0.5", web_.Port());
  ASSERT_GE(refused, 0);
  bool closed = false;
  const std::string reply = ReadUntilClosed(refused, 10s, &closed);
  ::close(refused);
  EXPECT_TRUE(closed);
  EXPECT_EQ(reply.rfind("HTTP/1.1 503 ", 0), 0u) << reply;
  // Another address is served meanwhile.
  const auto other = Get("/");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  for (const int fd : held)
    ::close(fd);
}

// Requests beyond the serving threads and the ones that may wait for them
// are refused at once instead of queueing without end.
TEST_F(WebServerTest, RequestsBeyondThoseThatMayWaitAreRefusedAtOnce) {
  std::atomic<bool> release{false};
  std::atomic<int> entered{0};
  web_.Dispatcher().Register(WebAction::Logon,
                             [&](const WebRequest&, const WebSession*, WebResponse& response) {
                               ++entered;
                               // The wait is bounded so that a failed check, which leaves
                               // `release` unset, cannot keep the handler running for ever.
                               const auto deadline = std::chrono::steady_clock::now() + 20s;
                               while (!release && std::chrono::steady_clock::now() < deadline)
                                 std::this_thread::sleep_for(1ms);
                               response.body = "served";
                             });
  ServerLimits limits;
  limits.max_workers = 1;
  limits.max_waiting_requests = 1;
  WebServer server(web_.Dispatcher(), limits);
  std::string reason;
  ASSERT_TRUE(server.Start("127.0.0.1", 0, reason)) << reason;
  const std::string request = "GET /logon HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const int running = ConnectFrom("127.0.0.1", server.Port());
  SendAll(running, request);
  // The first request must be inside its handler before the others are sent. If it were still
  // waiting, it would fill the only waiting place and the count of refusals would be off.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (entered == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(entered, 1);
  // Of two more requests one may wait; the other is refused at once.
  std::vector<int> more;
  for (int i = 0; i < 2; ++i) {
    more.push_back(ConnectFrom("127.0.0.1", server.Port()));
    SendAll(more.back(), request);
  }
  // Either of the two may be the one refused, as their order at the server is not fixed. While the
  // handler is held back only a refusal can be answered, so the first socket with something to
  // read is the refused one.
  pollfd first[2] = {{more[0], POLLIN, 0}, {more[1], POLLIN, 0}};
  ASSERT_GT(::poll(first, 2, 10'000), 0);
  const int refused_at = (first[0].revents & POLLIN) != 0 ? 0 : 1;
  bool closed = false;
  const std::string refusal = ReadUntilClosed(more[refused_at], 10s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(refusal.rfind("HTTP/1.1 503 ", 0), 0u) << refusal;
  release = true;
  // Once released, the running request and the one that waited are both served: waiting delays a
  // request but does not lose it.
  for (const int fd : {running, more[1 - refused_at]}) {
    const std::string reply = ReadUntilClosed(fd, 20s);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply;
    EXPECT_NE(reply.find("served"), std::string::npos);
  }
  for (const int fd : {running, more[0], more[1]})
    ::close(fd);
}

TEST_F(WebServerTest, TakenPortIsLoggedOnceAndStartUpGoesOn) {
  // Must live to the end of the test: its destructor frees the port.
  const PortHolder holder;
  Start(holder.port());
  EXPECT_FALSE(web_.IsRunning());
  const std::string failure =
      core::FormatText(Text(TextId::WebLogStartWebServerFail), {std::int64_t{holder.port()}});
  EXPECT_EQ(LinesWith(failure), 1);
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStartWebServer)), 0);
  // Exit still logs the stop line.
  web_.StopWebServer();
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStopWebServer)), 1);
}

TEST_F(WebServerTest, DisabledServerStaysOffAndStillLogsTheStopLine) {
  // Calls the server directly instead of through the fixture's `Start`, which would switch web
  // access on.
  web_.StartWebServer();
  EXPECT_FALSE(web_.IsRunning());
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStartWebServer)), 0);
  web_.StopWebServer();
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStopWebServer)), 1);
}

TEST_F(WebServerTest, SettingsSwitchAndPortChange) {
  Start();
  ASSERT_TRUE(web_.IsRunning());
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStartWebServer)), 1);

  // A port change restarts the server without a word in the log: the counts stay at one start and
  // no stop. Switching off and on below does log both.
  web_.ChangePort(0);
  EXPECT_TRUE(web_.IsRunning());
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStartWebServer)), 1);
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStopWebServer)), 0);
  // The helper looks up the current port, so this request goes to wherever the server now listens.
  const auto moved = Get("/");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 200);

  web_.SetEnabled(false, 0);
  EXPECT_FALSE(web_.IsRunning());
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStopWebServer)), 1);

  web_.SetEnabled(true, 0);
  ASSERT_TRUE(web_.IsRunning());
  EXPECT_EQ(LinesWith(Text(TextId::WebLogStartWebServer)), 2);
  const auto result = Get("/");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
}

TEST_F(WebServerTest, StopWaitsForTheRequestInFlight) {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  web_.Dispatcher().Register(WebAction::ViewGrade,
                             [&](const WebRequest&, const WebSession*, WebResponse& response) {
                               entered = true;
                               const auto deadline = std::chrono::steady_clock::now() + 20s;
                               while (!release && std::chrono::steady_clock::now() < deadline) {
                                 std::this_thread::sleep_for(1ms);
                               }
                               // `finished` is set last, after the body, so a true value means the
                               // handler had nothing left to do.
                               response.body = "graded";
                               finished = true;
                             });
  Start();
  // Runs on its own thread because the request blocks until the handler is released, which this
  // test does later.
  auto request = std::async(std::launch::async, [this] { return Get("/viewgrade", kAliceCookie); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!entered && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(entered);

  // Reads `finished` straight after the stop returns and on the same thread; a stop that did not
  // wait could be caught with the value still false.
  auto stop = std::async(std::launch::async, [this, &finished] {
    web_.StopWebServer();
    return finished.load();
  });
  // Set only after the stop has been launched, and before waiting for it: the stop waits for the
  // handler and the handler for this flag, so the other order would stall until the handler's own
  // 20 s run out.
  release = true;
  ASSERT_EQ(stop.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(stop.get()) << "the stop returned while a handler ran";
  EXPECT_FALSE(web_.IsRunning());
  // Only the end of the request matters here; its reply is not checked.
  request.wait();
}

// The footer names the project's version, in either language.
TEST(WebFooterTest, TheFooterShowsTheProjectsVersion) {
  const std::string expected = std::string("Sorvic V") + core::kProgramVersion;
  core::MessageTexts texts = core::MessageTexts::Defaults();
  // The template is nothing but the placeholder, so the filled page is exactly the footer text and
  // can be compared whole.
  EXPECT_EQ(TemplateFiller("{%LEFTBOTTOMCONTENT%}").FillCommon(texts).Page(), expected);
  core::TLanguageFile english;
  ASSERT_TRUE(english.SetFileName(std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" / "Lang" /
                                  "English.ini"));
  // Replaces just this one text with the one from the English file, so the second comparison fails
  // if that file names another version than the program's.
  texts[core::TextId::WebLeftBottomContent] = english.GetText("Web.LeftBottomContent");
  EXPECT_EQ(TemplateFiller("{%LEFTBOTTOMCONTENT%}").FillCommon(texts).Page(), expected);
}

}  // namespace
}  // namespace kelvane::web
