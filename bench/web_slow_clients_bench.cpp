// Load driver for the web server's limits on 127.0.0.1: slow clients from a
// few loopback addresses (127.0.0.2 on) each send a request head one header
// line every few seconds and never finish it; a connection the server closes
// is opened again at once, so that as many hang all the time. Meanwhile a
// logged-in user asks for the search page every 100 ms on a new connection.
// Prints the user's answer times, how many slow connections the server
// closed or refused, and the server's threads and memory.
//
//   web_slow_clients_bench [slow clients=1000] [seconds=20] [addresses=4] [line every s=2]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "web_bench_figures.h"
#include "web_bench_site.h"
#include "web_browser.h"

namespace {

using Clock = std::chrono::steady_clock;
using kelvane::bench::Ms;
using kelvane::bench::Percentile;
using kelvane::bench::ProcessStatus;
using kelvane::web::web_test::ConnectFrom;

bool Send(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(text.size());
}

// The slow clients: each opens a request and adds a header line now and
// then; one the server closes (or refuses) is opened again.
class SlowClients {
 public:
  SlowClients(int port, int count, int addresses, std::chrono::seconds line_every)
      : port_(port), line_every_(line_every) {
    for (int i = 0; i < count; ++i) {
      Slow slow;
      slow.from = "127.0.0." + std::to_string(2 + i % addresses);
      Open(slow, Clock::now() + line_every_ * i / count);
      clients_.push_back(std::move(slow));
    }
  }
  ~SlowClients() {
    for (const Slow& slow : clients_)
      if (slow.fd >= 0) ::close(slow.fd);
  }

  // One pass: a line to each client whose turn has come; the closed ones
  // opened again.
  void Drive() {
    const auto now = Clock::now();
    for (Slow& slow : clients_) {
      char byte;
      const ssize_t n = slow.fd < 0 ? 0 : ::recv(slow.fd, &byte, 1, MSG_DONTWAIT);
      if (n >= 0) {  // closed, or refused with a reply
        ++closed_;
        if (slow.fd >= 0) ::close(slow.fd);
        Open(slow, now + line_every_);
        continue;
      }
      if (now < slow.next_line) continue;
      Send(slow.fd, "X-Slow-" + std::to_string(slow.lines++) + ": 1\r\n");
      slow.next_line = now + line_every_;
    }
  }

  long Closed() const { return closed_; }
  int Hanging() const {
    return static_cast<int>(
        std::count_if(clients_.begin(), clients_.end(), [](const Slow& s) { return s.fd >= 0; }));
  }

 private:
  struct Slow {
    std::string from;
    int fd = -1;
    int lines = 0;
    Clock::time_point next_line;
  };

  void Open(Slow& slow, Clock::time_point next_line) {
    slow.fd = ConnectFrom(slow.from.c_str(), port_);
    slow.lines = 0;
    slow.next_line = next_line;
    if (slow.fd >= 0) Send(slow.fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }

  const int port_;
  const std::chrono::seconds line_every_;
  std::vector<Slow> clients_;
  long closed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int slow_count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  const int addresses = argc > 3 ? std::atoi(argv[3]) : 4;
  const int line_every = argc > 4 ? std::atoi(argv[4]) : 2;

  // Both ends of every connection live in this process.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4 * static_cast<rlim_t>(slow_count) + 4096);
  ::setrlimit(RLIMIT_NOFILE, &limit);

  {
    kelvane::bench::WebBenchSite site("slow-clients-bench");
    if (!site.Start()) return 1;
    const std::string cookie = site.LogOnCookie();
    if (cookie.empty()) {
      std::printf("the user could not log on\n");
      return 1;
    }

    const long threads_before = ProcessStatus("Threads");
    const long rss_before = ProcessStatus("VmRSS");
    const auto opened = Clock::now();
    SlowClients slow(site.Port(), slow_count, addresses, std::chrono::seconds(line_every));
    std::printf("%d slow clients from %d addresses open in %.0f ms (%d hanging)\n", slow_count,
                addresses, Ms(Clock::now() - opened), slow.Hanging());

    std::atomic<bool> stop{false};
    std::thread driver([&] {
      while (!stop) {
        slow.Drive();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });

    std::vector<double> answer_ms;
    int failed = 0;
    long most_threads = 0;
    int fewest_hanging = slow_count;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      const auto start = Clock::now();
      httplib::Client client("127.0.0.1", site.Port());
      client.set_connection_timeout(30, 0);
      client.set_read_timeout(30, 0);
      const auto reply = client.Get("/Search.html", {{"Cookie", cookie}});
      const double ms = Ms(Clock::now() - start);
      if (!reply || reply->status != 200 || reply->body.find("<b>bench</b>") == std::string::npos)
        ++failed;
      else
        answer_ms.push_back(ms);
      most_threads = std::max(most_threads, ProcessStatus("Threads"));
      fewest_hanging = std::min(fewest_hanging, slow.Hanging());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    driver.join();

    const long over_a_second =
        std::count_if(answer_ms.begin(), answer_ms.end(), [](double ms) { return ms > 1000; });
    std::printf(
        "logged-in user, %zu answers over %d s (a new connection each): median %.1f ms, p99 "
        "%.1f ms, max %.1f ms; %ld over 1 s; %d failed\n",
        answer_ms.size(), seconds, Percentile(answer_ms, 0.5), Percentile(answer_ms, 0.99),
        answer_ms.empty() ? 0.0 : *std::max_element(answer_ms.begin(), answer_ms.end()),
        over_a_second, failed);
    std::printf(
        "slow connections closed or refused by the server and opened again: %ld; at least %d "
        "hanging at any time\n",
        slow.Closed(), fewest_hanging);
    std::printf("process threads: %ld before, at most %ld under load; VmRSS %ld kB -> %ld kB\n",
                threads_before, most_threads, rss_before, ProcessStatus("VmRSS"));
  }
  return 0;
}
