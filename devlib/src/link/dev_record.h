#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane::tavolink {

// A 168-byte record from a box, read in place: a control record (magic
// 0x87654321: command, channel, param, sequence, 152 bytes of data) or a
// voice record (magic 0xfedcba98: int32 channel, 160 A-law bytes).
class dev_record {
 public:
  static constexpr std::size_t kSize = 168;
  static constexpr std::uint32_t kControlMagic = 0x87654321;
  static constexpr std::uint32_t kVoiceMagic = 0xfedcba98;
  static constexpr std::size_t kDataOffset = 16;
  static constexpr std::size_t kDataSize = kSize - kDataOffset;
  static constexpr std::size_t kVoiceOffset = 8;
  static constexpr std::size_t kVoiceSize = 160;

  explicit dev_record(std::span<const std::uint8_t, kSize> bytes) : bytes_(bytes) {}

  std::uint32_t magic() const { return u32(0); }
  std::uint8_t command() const { return bytes_[4]; }
  std::uint8_t channel() const { return bytes_[5]; }
  std::int32_t param() const { return static_cast<std::int32_t>(u32(8)); }
  // The sequence number; some commands read the same field as a value.
  std::int32_t sequence() const { return static_cast<std::int32_t>(u32(12)); }
  std::uint8_t byte(std::size_t offset) const { return bytes_[offset]; }
  std::span<const std::uint8_t> data() const { return bytes_.subspan(kDataOffset); }
  // Zero-terminated text at `offset` within at most `field` bytes.
  std::string_view text(std::size_t offset, std::size_t field) const;

  std::int32_t voice_channel() const { return static_cast<std::int32_t>(u32(4)); }
  std::span<const std::uint8_t> voice() const { return bytes_.subspan(kVoiceOffset, kVoiceSize); }

 private:
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes_[at]) |
           static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
  }

  std::span<const std::uint8_t, kSize> bytes_;
};

inline std::string_view dev_record::text(std::size_t offset, std::size_t field) const {
  if (offset >= kSize) return {};
  const std::size_t room = field < kSize - offset ? field : kSize - offset;
  const auto* start = reinterpret_cast<const char*>(bytes_.data() + offset);
  std::size_t n = 0;
  while (n < room && start[n] != '\0')
    ++n;
  return {start, n};
}

}  // namespace kelvane::tavolink
