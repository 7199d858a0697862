/*
 * Lists the IPv4 interfaces that can carry broadcasts and sends a datagram through a chosen one,
 * instead of leaving the choice to the routing table. An entry from the list is passed to the send
 * function together with an open UDP socket; its index and address travel as control data of that
 * one packet, so the socket's own settings stay unchanged.
 */
#include "platform/broadcast.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/udp_socket.h"

namespace kelvane::platform {

std::vector<BroadcastInterface> broadcast_interfaces() {
  std::vector<BroadcastInterface> result;
  ifaddrs* list = nullptr;
  // A failed query looks the same to the caller as a machine without a usable interface: an empty
  // list.
  if (::getifaddrs(&list) != 0) return result;
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
    const unsigned flags = ifa->ifa_flags;
    if ((flags & IFF_UP) == 0 || (flags & IFF_BROADCAST) == 0 || (flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    sockaddr_in in{};
    std::memcpy(&in, ifa->ifa_addr, sizeof in);
    const std::uint32_t address = Endpoint::from_sockaddr(in).address;
    const unsigned index = ::if_nametoindex(ifa->ifa_name);
    // Index 0 means that the name no longer resolves, for instance because the interface vanished
    // after the list was taken.
    if (index == 0 || is_loopback(address)) continue;
    // A second address on the same interface would only send the same frame twice.
    const bool seen = std::any_of(result.begin(), result.end(),
                                  [&](const BroadcastInterface& i) { return i.index == index; });
    if (!seen) result.push_back({index, address});
  }
  return result;
}

std::error_code send_on_interface(UdpSocket& socket, std::span<const std::byte> data, Endpoint to,
                                  const BroadcastInterface& via) {
  if (!socket.is_open()) return std::make_error_code(std::errc::bad_file_descriptor);
  sockaddr_in target = to.to_sockaddr();
  iovec iov{const_cast<std::byte*>(data.data()), data.size()};

  // The CMSG macros access these bytes as a cmsghdr, hence the alignment. CMSG_SPACE counts the
  // trailing padding, while cmsg_len below must not.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr msg{};
  msg.msg_name = &target;
  msg.msg_namelen = sizeof target;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
  cmsg->cmsg_level = IPPROTO_IP;
  cmsg->cmsg_type = IP_PKTINFO;
  cmsg->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(via.index);
  // Becomes the packet's source address, so that replies go to this interface's address; the
  // structure wants network byte order.
  info.ipi_spec_dst.s_addr = htonl(via.address);
  std::memcpy(CMSG_DATA(cmsg), &info, sizeof info);

  const ssize_t sent = ::sendmsg(socket.native_handle(), &msg, MSG_NOSIGNAL);
  if (sent < 0) return {errno, std::system_category()};
  if (static_cast<std::size_t>(sent) != data.size()) {
    return std::make_error_code(std::errc::message_size);
  }
  return {};
}

}  // namespace kelvane::platform
