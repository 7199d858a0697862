#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::testing {

// Builders of small wave files for the tests, written independently of the
// library's own reader.
struct Chunk {
  std::string name;
  std::vector<std::uint8_t> body;
};

std::vector<std::uint8_t> fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                   std::uint16_t bits);
std::vector<std::uint8_t> riff(const std::vector<Chunk>& chunks);
std::vector<std::uint8_t> pcm16_bytes(const std::vector<std::int16_t>& samples);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

}  // namespace kelvane::testing
