// Wave files through the chunk reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "wave_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  if (auto layout = kelvane::dalvero::read_wave_layout(in)) {
    if (layout->data_offset + layout->data_size > size) __builtin_trap();
  }
  return 0;
}
