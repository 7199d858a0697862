/*
 * Builds wave files byte by byte in memory and moves bytes to and from disk. Chunk bodies come
 * from fmt_body or pcm16_bytes, riff wraps them in headers, and put lays down the numbers.
 */
#include "wave_test_files.h"

#include <fstream>
#include <iterator>

namespace kelvane::testing {

namespace {
// Writes the lowest byte first, as wave files need: 8000 in two bytes is 40 1F in hex.
void put(std::vector<std::uint8_t>& v, std::uint32_t x, int width) {
  for (int i = 0; i < width; ++i)
    v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
}  // namespace

std::vector<std::uint8_t> fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                   std::uint16_t bits) {
  std::vector<std::uint8_t> b;
  // A bit count of 0, used for compressed formats, counts as 8, so two channels give 2. Mono with
  // 4 bits comes to 0 by integer division.
  const std::uint16_t align = static_cast<std::uint16_t>(channels * (bits ? bits : 8) / 8);
  put(b, tag, 2);
  put(b, channels, 2);
  put(b, rate, 4);
  put(b, rate * align, 4);
  put(b, align, 2);
  put(b, bits, 2);
  return b;
}

std::vector<std::uint8_t> riff(const std::vector<Chunk>& chunks) {
  std::vector<std::uint8_t> body{'W', 'A', 'V', 'E'};
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.name.begin(), c.name.end());
    put(body, static_cast<std::uint32_t>(c.body.size()), 4);
    body.insert(body.end(), c.body.begin(), c.body.end());
    // Chunks start at even offsets. The padding byte is missing from the chunk's own size but
    // counts in the RIFF size.
    if (c.body.size() % 2) body.push_back(0);
  }
  std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
  put(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<std::uint8_t> pcm16_bytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> b;
  for (std::int16_t s : samples)
    put(b, static_cast<std::uint16_t>(s), 2);
  return b;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kelvane::testing
