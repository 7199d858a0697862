#pragma once

#include <cstdint>

namespace kelvane {

// 127.0.0.1 in host byte order: the only address the network tests use.
inline constexpr std::uint32_t kLoopback = 0x7f000001;

}  // namespace kelvane
