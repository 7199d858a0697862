// Load driver for the message server: N clients log in over UDP on
// 127.0.0.1, send heartbeats and messages, and receive replies and status
// pushes. Prints reply latency, the send queue's depth (of 1023) and losses.
//
//   mendro_load [clients=200] [seconds=10] [messages per client per second=0.5 ...]
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "message_server.h"
#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;
// Runs a MessageServer in this process and drives it over loopback from one thread that plays all
// the clients, once per message rate. run() sets up the channels, starts a host thread that
// empties the server's events, logs the clients in, then loops over sending, sampling the queue
// depth and reading answers. Client i, fds[i] and channel i belong together throughout. Echo
// values lead from a reply back to its send time, and main prints each Result as a row.
constexpr std::size_t kSize = 276;

// memcpy works at any alignment. The bytes go out in host order, so 0x11112222 is sent as 22 22 11
// 11 only on a little-endian machine.
void put32(std::uint8_t* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
}  // little-endian host
std::uint32_t get32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Client {
  int fd = -1;
  int channel = 0;
  Clock::time_point next_message;
  Clock::time_point next_heartbeat;
  std::vector<Clock::time_point> sent;  // by echo value
  // The zero time point means that no status has come yet: the first push only sets this, and gaps
  // are counted from the second on.
  Clock::time_point last_status{};
  bool logged_in = false;
};

// The callers pass cmd 1 to log in, 3 for a heartbeat and 4 for a message. The echo sits at offset
// 16, where the reply is read for it too.
void send_request(const Client& c, sockaddr_in to, std::uint8_t cmd, std::int32_t echo,
                  const char* text) {
  std::array<std::uint8_t, kSize> d{};
  put32(&d[0], 0x11112222);
  d[4] = cmd;
  put32(&d[8], static_cast<std::uint32_t>(c.channel));
  put32(&d[12], 16);
  put32(&d[16], static_cast<std::uint32_t>(echo));
  // The text field is 276 - 20 = 256 bytes; copying at most 255 into the zeroed array leaves a
  // terminating zero even for a longer text.
  if (text) std::strncpy(reinterpret_cast<char*>(&d[20]), text, 255);
  sendto(c.fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

struct Result {
  double rate = 0;
  double login_ms = 0;
  std::size_t messages = 0, replies = 0, logged_in = 0, timeouts = 0;
  std::vector<double> latency_ms;
  std::size_t max_depth = 0;
  double mean_depth = 0;
  double status_interval_ms = 0;
  std::size_t status_count = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

Result run(int clients, int seconds, double rate) {
  using namespace kelvane;
  mendro::MessageServer server(platform::system_clock());
  server.init();
  server.set_channel_count(clients);
  for (int ch = 0; ch < clients; ++ch) {
    server.set_authcode(ch, "code" + std::to_string(ch));
    server.set_state(ch, 5, 1);
  }
  if (server.start_udp("127.0.0.1", 0) != 0) {
    std::fprintf(stderr, "cannot start the server\n");
    std::exit(1);
  }
  // Port 0 above lets the system choose a free port, so the address can be read only once the
  // server has started.
  sockaddr_in to = server.udp_endpoint().to_sockaddr();

  // Drains the host's side as Sorvic would.
  std::atomic<bool> draining{true};
  // Events and messages are taken and dropped. The thread uses server and draining by reference,
  // so it must be joined before run() returns.
  std::thread host([&] {
    mendro::Event e;
    mendro::Message m;
    while (draining) {
      while (server.take_event(&e))
        server.take_message(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  std::vector<Client> cs(clients);
  std::vector<pollfd> fds(clients);
  const auto start = Clock::now();
  for (int i = 0; i < clients; ++i) {
    Client& c = cs[i];
    c.fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(c.fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    c.channel = i;
    // Spread the clients' messages over the period.
    const auto period =
        rate > 0 ? std::chrono::duration<double>(1.0 / rate) : std::chrono::hours(1);
    // With 200 clients at 0.5 messages a second the period is 2 s, so client 50 is planned for 0.5
    // s + 1 s = 1.5 s after the start. At rate 0 the value is set but not used.
    c.next_message = start + std::chrono::duration_cast<Clock::duration>(period * i / clients) +
                     std::chrono::seconds(1);
    c.next_heartbeat = start + std::chrono::milliseconds(2000 * i / clients);
    fds[i] = {c.fd, POLLIN, 0};
  }

  Result r;
  r.rate = rate;
  std::array<std::uint8_t, 1024> buf;
  // A burst of 200 logins can overrun the socket's receive buffer; clients
  // repeat an unanswered login as a real one would.
  const auto login_deadline = Clock::now() + std::chrono::seconds(10);
  // Only clients still without a login are asked again, every 500 ms. After 10 s the run goes on
  // with those that got in.
  while (r.logged_in < cs.size() && Clock::now() < login_deadline) {
    for (Client& c : cs) {
      if (!c.logged_in) send_request(c, to, 1, 0, ("code" + std::to_string(c.channel)).c_str());
    }
    const auto wait_until = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < wait_until && r.logged_in < cs.size()) {
      if (poll(fds.data(), fds.size(), 10) <= 0) continue;
      for (int i = 0; i < clients; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        // Reads until the socket is empty, since one poll can stand for several datagrams.
        // Anything but a successful login answer is discarded here and enters no statistic.
        while (recv(cs[i].fd, buf.data(), buf.size(), MSG_DONTWAIT) ==
               static_cast<ssize_t>(kSize)) {
          if (buf[4] == 1 && static_cast<std::int32_t>(get32(&buf[12])) == 1 && !cs[i].logged_in) {
            cs[i].logged_in = true;
            ++r.logged_in;
          }
        }
      }
    }
  }
  r.login_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const auto measure_from = Clock::now();
  for (Client& c : cs) {
    // Moves both schedules by the time that the logins took. Otherwise the clients would start the
    // measurement overdue and send in a burst instead of spread out.
    c.next_message += measure_from - start;
    c.next_heartbeat += measure_from - start;
  }
  std::vector<double> status_gaps;
  std::size_t depth_sum = 0, depth_samples = 0;
  auto next_sample = measure_from;
  const auto end = measure_from + std::chrono::seconds(seconds);
  // After the end, messages stop and replies in flight are still taken.
  const auto drained = end + std::chrono::seconds(3);
  // At rate 0 the division is avoided; the maximum is never added to a time point, because
  // messages are sent only when rate > 0.
  const auto period =
      rate > 0
          ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate))
          : Clock::duration::max();
  while (Clock::now() < drained) {
    const auto now = Clock::now();
    const bool sending = now < end;
    for (Client& c : cs) {
      // Heartbeats do not depend on sending, so they go on while the last replies are awaited.
      if (now >= c.next_heartbeat) {
        send_request(c, to, 3, 0, nullptr);
        c.next_heartbeat += std::chrono::seconds(2);
      }
      if (sending && rate > 0 && now >= c.next_message) {
        // The echo is the index that the send time gets in the next line: the third message
        // carries 2, and sent[2] is its time. Nothing may be erased from sent during a run.
        send_request(c, to, 4, static_cast<std::int32_t>(c.sent.size()), "hello");
        c.sent.push_back(now);
        ++r.messages;
        // Adding to the planned time instead of to now keeps the average rate: after a slow pass,
        // a late client catches up by one message per pass.
        c.next_message += period;
      }
    }
    if (sending && now >= next_sample) {
      const std::size_t depth = server.send_queue_depth();
      r.max_depth = std::max(r.max_depth, depth);
      depth_sum += depth;
      ++depth_samples;
      next_sample += std::chrono::milliseconds(10);
    }
    if (poll(fds.data(), fds.size(), 2) <= 0) continue;
    // One time stamp serves all datagrams of this pass. Together with now, taken before the sends,
    // it makes the latency include this loop's own sending and polling time.
    const auto got_at = Clock::now();
    for (int i = 0; i < clients; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      Client& c = cs[i];
      while (recv(c.fd, buf.data(), buf.size(), MSG_DONTWAIT) == static_cast<ssize_t>(kSize)) {
        if (get32(buf.data()) != 0x12341234) continue;
        const std::uint8_t type = buf[4];
        const auto result = static_cast<std::int32_t>(get32(&buf[12]));
        // Counts a login that is answered only after the login phase gave up.
        if (type == 1 && result == 1 && !c.logged_in) {
          c.logged_in = true;
          ++r.logged_in;
        }
        if (type == 7) ++r.timeouts;
        if (type == 8) {
          const auto echo = get32(&buf[16]);
          // Drops an echo that this client never sent; as the value is unsigned, a negative one is
          // out of range as well.
          if (echo < c.sent.size()) {
            r.latency_ms.push_back(
                std::chrono::duration<double, std::milli>(got_at - c.sent[echo]).count());
            ++r.replies;
          }
        }
        if (type == 5 && got_at < end) {
          ++r.status_count;
          if (c.last_status != Clock::time_point{}) {
            status_gaps.push_back(
                std::chrono::duration<double, std::milli>(got_at - c.last_status).count());
          }
          c.last_status = got_at;
        }
      }
    }
  }
  r.mean_depth = depth_samples ? static_cast<double>(depth_sum) / depth_samples : 0;
  double sum = 0;
  for (double g : status_gaps)
    sum += g;
  // The mean over the gaps of all clients together; a client with more pushes weighs more.
  r.status_interval_ms = status_gaps.empty() ? 0 : sum / status_gaps.size();
  // The host thread ends after its current 5 ms sleep at the latest once its queue is empty, and
  // is joined before the server is stopped.
  draining = false;
  host.join();
  server.stop_udp();
  for (Client& c : cs)
    close(c.fd);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 200;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  std::vector<double> rates;
  for (int i = 3; i < argc; ++i)
    rates.push_back(std::atof(argv[i]));
  // Rate 0 gives a baseline of logins, heartbeats and status pushes without messages.
  if (rates.empty()) rates = {0, 0.1, 0.5, 1.0};
  std::printf("%d clients, %d s per run, send queue 1023, 11 datagrams per 30 ms pass\n", clients,
              seconds);
  std::printf("%8s %7s %9s %9s %8s %9s %9s %9s %10s %10s %9s\n", "msg/s/cl", "logins", "login ms",
              "messages", "replies", "lat p50", "lat p99", "lat max", "depth avg", "depth max",
              "status ms");
  for (double rate : rates) {
    const Result r = run(clients, seconds, rate);
    std::printf("%8.2f %7zu %9.0f %9zu %8zu %7.1fms %7.1fms %7.1fms %10.1f %10zu %9.0f\n", r.rate,
                r.logged_in, r.login_ms, r.messages, r.replies, percentile(r.latency_ms, 0.5),
                percentile(r.latency_ms, 0.99), percentile(r.latency_ms, 1.0), r.mean_depth,
                r.max_depth, r.status_interval_ms);
    if (r.timeouts) std::printf("         %zu heartbeat time-outs\n", r.timeouts);
  }
  return 0;
}
