#pragma once

#include <string>
#include <vector>

namespace kelvane::core {

// Clears `list` and fills it with the computer's usable IPv4 addresses (up,
// not loopback) as dotted text, in interface order; returns their number.
int GetLocalIPAddresses(std::vector<std::string>& list);

}  // namespace kelvane::core
