/*
 * Finds the format and the audio of a wave file by walking its chunks. read_wave_layout checks the
 * 12-byte head, then goes from chunk to chunk by offset and keeps the format until the audio chunk
 * ends the walk. Offsets are 64-bit, so adding a 32-bit chunk size cannot wrap them, and each
 * round moves on by at least 8 bytes.
 */
#include "wave_header.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace kelvane::dalvero {

namespace {

std::uint32_t get_u32(const unsigned char* p) {
  // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t get_u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool name_is(const unsigned char* p, std::string_view name) {
  for (std::size_t i = 0; i < 4; ++i) {
    // Only the file's byte is lowered, so name must be passed in lower case.
    if (std::tolower(p[i]) != name[i]) return false;
  }
  return true;
}

bool read_exact(std::istream& in, unsigned char* out, std::size_t n) {
  in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

}  // namespace

std::optional<WaveLayout> read_wave_layout(std::istream& in) {
  in.seekg(0, std::ios::end);
  const auto end = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0);
  unsigned char head[12];
  if (!read_exact(in, head, sizeof head) || !name_is(head, "riff") || !name_is(head + 8, "wave")) {
    return std::nullopt;
  }
  WaveLayout layout;
  bool have_format = false;
  std::uint64_t at = sizeof head;
  while (at + 8 <= end) {
    unsigned char chunk[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!read_exact(in, chunk, sizeof chunk)) return std::nullopt;
    const std::uint64_t size = get_u32(chunk + 4);
    const std::uint64_t body = at + 8;
    if (name_is(chunk, "data")) {
      if (!have_format) return std::nullopt;
      layout.data_offset = body;
      layout.data_size = std::min(size, end - body);
      return layout;
    }
    if (name_is(chunk, "fmt ") && size >= 16) {
      unsigned char f[16];
      if (!read_exact(in, f, sizeof f)) return std::nullopt;
      layout.format = {get_u16(f),     get_u16(f + 2),  get_u32(f + 4),
                       get_u32(f + 8), get_u16(f + 12), get_u16(f + 14)};
      have_format = true;
    }
    // A size of 5 moves on by 6 after the chunk head. A 16-byte format chunk at 12 puts the next
    // chunk at 36, and that chunk's body at 44.
    at = body + size + (size & 1);  // chunks are word aligned
  }
  return std::nullopt;
}

}  // namespace kelvane::dalvero
