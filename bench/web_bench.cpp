// Load driver for the web server on 127.0.0.1: 50 keep-alive clients ask for
// the login page and then a static picture for a few seconds each, and 200
// idle connections are held open while one more client is served. Prints
// requests per second, latency percentiles and the server's memory growth.
//
//   web_bench [clients=50] [seconds=3] [idle connections=200]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "web/web_access.h"
#include "web_bench_figures.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace web = kelvane::web;

// The name and token must equal the two literals that BenchSessions compares, or the lookup finds
// no session for the clients of Load.
constexpr const char* kCookie = "UserName=bench; SessionToken=bench-token";

// One session for every client.
class BenchSessions final : public web::SessionLookup {
 public:
  // Keeps no state, so server threads may call it at the same time without a lock. The flag in the
  // last parameter makes no difference to the answer.
  std::optional<web::WebSession> FindSessionByCookie(std::string_view user, std::string_view token,
                                                     bool) override {
    if (user != "bench" || token != "bench-token") return std::nullopt;
    return web::WebSession{0, "bench", {true, true}};
  }
};

// Closed loop: a client sends its next request only after the last answer, so at most `clients`
// requests are in flight and latency bounds the rate. With 50 clients and 2 ms per answer, the
// ceiling is 25,000 requests per second.
void Load(int port, const char* path, int clients, int seconds) {
  std::atomic<bool> failed{false};
  // Sized before the threads start and not resized later: each thread appends to its own element,
  // so no lock is needed.
  std::vector<std::vector<double>> latencies(clients);
  std::vector<std::thread> threads;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      const httplib::Headers headers = {{"Cookie", kCookie}};
      // The end is tested only between requests; one already under way is finished and counted.
      while (Clock::now() < end) {
        const Clock::time_point t0 = Clock::now();
        const auto result = client.Get(path, headers);
        // A failure ends this client alone. Its earlier latencies stay in the figures, and the
        // printed line is marked.
        if (!result || result->status != 200) {
          failed = true;
          return;
        }
        latencies[i].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  // Taken after the joins, so the rate also covers the time that the last requests ran past `end`.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& l : latencies)
    all.insert(all.end(), l.begin(), l.end());
  std::printf(
      "%-12s %d clients: %zu requests in %.2f s = %.0f req/s; latency p50 %.3f ms, p99 %.3f ms%s\n",
      path, clients, all.size(), elapsed, all.size() / elapsed,
      kelvane::bench::Percentile(all, 0.50), kelvane::bench::Percentile(all, 0.99),
      failed ? " (failures)" : "");
}

// The server runs in this same process, so /proc/self shows its threads and memory. Both baselines
// are read before the first connection.
void Idle(int port, int count) {
  const long rss_before = kelvane::bench::ProcessStatus("VmRSS");
  const long threads_before = kelvane::bench::ProcessStatus("Threads");
  std::vector<int> sockets;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::printf("connect %d failed\n", i);
      ::close(fd);
      break;
    }
    sockets.push_back(fd);
  }
  // Every idle connection holds a pool thread once the server has taken it.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(3);
  // connect() returns once the kernel has completed the handshake, which can be before the server
  // accepts. So wait for the thread count to rise by one per socket, say from 12 to 212 for 200,
  // but go on with what is there after 3 seconds.
  while (kelvane::bench::ProcessStatus("Threads") <
             threads_before + static_cast<long>(sockets.size()) &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Read before the extra client below connects, so that its connection does not count among the
  // idle ones.
  const long threads_during = kelvane::bench::ProcessStatus("Threads");
  const long rss_during = kelvane::bench::ProcessStatus("VmRSS");

  httplib::Client client("127.0.0.1", port);
  const Clock::time_point t0 = Clock::now();
  const auto result = client.Get("/Index.html");
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

  std::printf(
      "%zu idle connections: threads %ld -> %ld, RSS %ld kB -> %ld kB (+%ld kB, %.1f kB each); "
      "one more request meanwhile: %s in %.3f ms\n",
      sockets.size(), threads_before, threads_during, rss_before, rss_during,
      rss_during - rss_before,
      sockets.empty() ? 0.0 : double(rss_during - rss_before) / sockets.size(),
      result && result->status == 200 ? "200" : "FAILED", ms);
  // Held open until here, so that the extra request was served with all of them connected.
  for (int fd : sockets)
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 3;
  const int idle = argc > 3 ? std::atoi(argv[3]) : 200;

  // A writable array, because mkdtemp replaces the X's in place.
  char home_template[] = "/tmp/kelvane-web-bench-XXXXXX";
  if (::mkdtemp(home_template) == nullptr) return 1;
  const std::filesystem::path home = home_template;
  int exit_code = 0;
  {
    // The inner block destroys everything built on the home folder before remove_all deletes it.
    kelvane::platform::SecretBox secrets(home / "secret.key");
    kelvane::core::CoreState state(home / "home", secrets, kelvane::platform::system_clock());
    if (state.InitGlobals()) return 1;
    state.SystemSettings.update([](kelvane::core::Settings& settings) {
      settings.WebAccessInfo.RunEnable = true;
      // Port 0 lets the system pick a free port; the drivers ask access.Port() for it after the
      // start.
      settings.WebAccessInfo.RunPort = 0;
    });
    // Declared before `access`, which is given a pointer to it, and so destroyed after it.
    BenchSessions sessions;
    web::WebAccess access(state, "127.0.0.1");
    access.Dispatcher().SetSessionLookup(&sessions);
    access.StartWebServer();
    if (!access.IsRunning()) {
      std::printf("the server did not start\n");
      exit_code = 1;
    } else {
      // Runs before the loads, so their clients cannot raise its thread and memory baselines.
      Idle(access.Port(), idle);
      Load(access.Port(), "/Index.html", clients, seconds);
      Load(access.Port(), "/callin.gif", clients, seconds);
    }
    access.StopWebServer();
  }
  std::filesystem::remove_all(home);
  return exit_code;
}
