#pragma once

#include <cstdint>
#include <string_view>

namespace kelvane::web {

// What a reply of `size` bytes sends for a request's Range header.
struct ByteRange {
  enum class Kind {
    kWhole,          // no Range header, or one this server does not serve (several ranges): 200
    kPart,           // one satisfiable range: 206 with Content-Range
    kUnsatisfiable,  // one range that starts past the end: 416
  };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;  // the bytes to send (the whole size for kWhole)
};

// A single "bytes=first-last", "bytes=first-" or "bytes=-suffix" range,
// clipped to the end. Several ranges, another unit or a malformed value give
// the whole body (a server may ignore a Range header it does not serve).
// `header` nullptr: no Range header.
ByteRange ChooseByteRange(const std::string* header, std::uint64_t size);

}  // namespace kelvane::web
