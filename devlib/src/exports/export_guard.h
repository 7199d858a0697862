#pragma once

#include <exception>

// Exports are the only visible symbols of the shared library.
#define TQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace kelvane::tavolink {

// Runs one export's body; nothing thrown inside crosses the C boundary.
template <typename Body>
int guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return -1;
  }
}

}  // namespace kelvane::tavolink
