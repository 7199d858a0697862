// The C face of the library: check pointers and ranges, call the one global
// server, and let no exception out.
#include <algorithm>
#include <cstring>
#include <string>

#include "mendro.h"
#include "message_server.h"
#include "platform/clock.h"

#define MENDRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using kelvane::mendro::MessageServer;

static_assert(sizeof(msgsrv_event) == 16);
// Callers share these layouts, so a drift must stop the build: 4 bytes of channel and 256 of data
// put length at 260, and its own 4 bytes make 264.
static_assert(sizeof(msgsrv_message) == 264);
static_assert(offsetof(msgsrv_message, length) == 260);

MessageServer& server() {
  // The clock is made first so that it outlives the server at unload.
  static const kelvane::platform::Clock& clock = kelvane::platform::system_clock();
  static MessageServer instance(clock);
  return instance;
}

bool valid_port(int32_t port) {
  return port >= 1 && port <= 65535;
}

// Each export runs its body in here, because an exception must not cross into a C caller; with
// noexcept, one that got past the catch would end the process. A caught exception gives -1 by
// default, which the caller can't tell from an ordinary -1.
template <typename F>
int32_t guarded(F&& body, int32_t on_exception = -1) noexcept {
  try {
    return body();
  } catch (...) {
    return on_exception;
  }
}

}  // namespace

MENDRO_EXPORT int32_t msgsrv_init(int32_t /*reserved*/) {
  return guarded([] { return server().init(); });
}

MENDRO_EXPORT int32_t msgsrv_release(void) {
  return guarded([] { return server().release(); });
}

MENDRO_EXPORT int32_t msgsrv_set_chancount(int32_t count, int32_t /*reserved*/) {
  return guarded([&] { return server().set_channel_count(count); });
}

MENDRO_EXPORT int32_t msgsrv_set_authcode(int32_t channel, const char* code) {
  return guarded([&] {
    // A bad channel outranks a null pointer: -2 is returned only when the channel itself is valid.
    if (code == nullptr) return server().valid_channel(channel) ? -2 : -1;
    return server().set_authcode(channel, code);
  });
}

MENDRO_EXPORT int32_t msgsrv_set_chanst(int32_t channel, int32_t state1, int32_t state2) {
  return guarded([&] { return server().set_state(channel, state1, state2); });
}

MENDRO_EXPORT int32_t msgsrv_get_ch_cltinfo(int32_t channel, char* address, int32_t* port,
                                            int32_t /*reserved1*/, int32_t /*reserved2*/) {
  return guarded([&] {
    if (address == nullptr || port == nullptr) return server().valid_channel(channel) ? -2 : -1;
    kelvane::platform::Endpoint client;
    if (server().client_of(channel, &client) != 0) return -1;
    constexpr std::size_t kAddressSize = 20;
    std::string text = client.address == 0 ? std::string() : client.address_text();
    // The caller's buffer must hold 20 bytes, as all of them are written. At most 19 characters
    // are copied, so a zero always ends the text; the longest dotted address has 15.
    std::memset(address, 0, kAddressSize);
    std::memcpy(address, text.data(), std::min(text.size(), kAddressSize - 1));
    *port = client.port;
    return 0;
  });
}

MENDRO_EXPORT int32_t msgsrv_get_event_async(msgsrv_event* event) {
  return guarded([&] {
    if (event == nullptr) return -1;
    kelvane::mendro::Event e;
    if (!server().take_event(&e)) {
      // The type is overwritten even on failure, so a host that looks only at the event sees
      // MSGSRV_EV_NONE; the other fields keep their old values.
      event->type = MSGSRV_EV_NONE;
      return -1;
    }
    *event = {e.type, e.channel, e.arg1, e.arg2};
    return 0;
  });
}

MENDRO_EXPORT int32_t msgsrv_get_msg_data(msgsrv_message* message) {
  return guarded([&] {
    if (message == nullptr) return -1;
    kelvane::mendro::Message m;
    if (!server().take_message(&m)) return -1;
    message->channel = m.channel;
    std::memcpy(message->data, m.data.data(), sizeof message->data);
    message->length = m.length;
    return 0;
  });
}

MENDRO_EXPORT int32_t msgsrv_startudpserver(const char* address, int32_t port) {
  return guarded([&] {
    // An empty address is let through, and the UDP server binds address 0 for it; only a null one
    // is refused here.
    if (address == nullptr || !valid_port(port)) return -1;
    return server().start_udp(address, static_cast<uint16_t>(port));
  });
}

MENDRO_EXPORT int32_t msgsrv_stopudpserver(int32_t /*wait*/) {
  return guarded([] { return server().stop_udp(); });
}

MENDRO_EXPORT int32_t msgsrv_starttcpserver(const char* address, int32_t port) {
  return guarded([&] {
    // Bad arguments give -2, like a failed bind, because -1 from start_tcp means that the link
    // already runs.
    if (address == nullptr || !valid_port(port)) return -2;
    return server().start_tcp(address, static_cast<uint16_t>(port));
  });
}

MENDRO_EXPORT int32_t msgsrv_stoptcpserver(int32_t /*wait*/) {
  return guarded([] { return server().stop_tcp(); });
}

MENDRO_EXPORT int32_t msgsrv_send_tcp_msg(const char* data, int32_t length) {
  return guarded([&] {
    // The sign is tested before the cast below, which would turn -1 into a huge size.
    if (data == nullptr || length <= 0) return -1;
    return server().send_tcp(
        std::span(reinterpret_cast<const std::byte*>(data), static_cast<std::size_t>(length)));
  });
}
