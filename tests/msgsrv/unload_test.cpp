// Unloading the library with both servers running and a TCP client
// connected: the threads are woken and joined and the sockets closed.
#include <chrono>
#include <cstdint>
#include <thread>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "mendro.h"
#include "platform/tcp_socket.h"
#include "platform/udp_socket.h"

namespace {

using namespace std::chrono_literals;
using kelvane::platform::Endpoint;

// F is a function type taken with decltype from the header's declaration, so the pointer gets the
// exact signature while the function itself is found only through dlsym.
template <typename F>
F* symbol(void* lib, const char* name) {
  return reinterpret_cast<F*>(dlsym(lib, name));
}

TEST(MendroUnload, JoinsThreadsAndClosesSockets) {
  // Binding to port 0 yields free port numbers; the probing sockets close at the end of the block
  // so that the servers can bind the same numbers.
  uint16_t udp_port, tcp_port;
  {
    kelvane::platform::UdpSocket u;
    ASSERT_FALSE(u.open({0x7f000001, 0}));
    udp_port = u.local_endpoint().port;
    kelvane::platform::TcpListener t;
    ASSERT_FALSE(t.listen({0x7f000001, 0}));
    tcp_port = t.local_endpoint().port;
  }
  void* lib = dlopen(KELVANE_MENDRO_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  ASSERT_EQ(symbol<decltype(msgsrv_init)>(lib, "msgsrv_init")(0), 0);
  ASSERT_EQ(
      symbol<decltype(msgsrv_startudpserver)>(lib, "msgsrv_startudpserver")("127.0.0.1", udp_port),
      0);
  ASSERT_EQ(
      symbol<decltype(msgsrv_starttcpserver)>(lib, "msgsrv_starttcpserver")("127.0.0.1", tcp_port),
      0);
  kelvane::platform::TcpStream client;
  ASSERT_FALSE(client.connect({0x7f000001, tcp_port}, 2000));
  auto get_event = symbol<decltype(msgsrv_get_event_async)>(lib, "msgsrv_get_event_async");
  msgsrv_event e{};
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  // A nonzero return means no event yet, so the queue is polled until the deadline.
  while (get_event(&e) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(e.type, MSGSRV_EV_TCP_CONNECTED);  // the TCP thread now waits in a 10 s receive

  // One second is far below the 10 s receive, so passing means the thread was woken and did not
  // wait its receive out.
  const auto since = std::chrono::steady_clock::now();
  ASSERT_EQ(dlclose(lib), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - since, 1s);

  std::array<std::byte, 8> buffer;
  EXPECT_EQ(client.receive(buffer, 2000).status, kelvane::platform::TcpStream::RecvStatus::kClosed);
  // Binding both ports again succeeds only once the library has released them.
  kelvane::platform::UdpSocket u;
  EXPECT_FALSE(u.open({0x7f000001, udp_port}));
  kelvane::platform::TcpListener t;
  EXPECT_FALSE(t.listen({0x7f000001, tcp_port}));
}

}  // namespace
