/*
 * Walks the structure of a compound file without interpreting its contents. The header fixes the
 * sector size, FatSectors gathers the list of FAT sectors, and the directory chain is then
 * followed through that FAT, each entry's name length being checked on the way. Every sector
 * number read from the file is compared with the sector count before use, and both chain walks are
 * bounded, so a damaged file ends in false and not in an endless loop.
 */
#include "core/phonebook/compound_file_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <system_error>
#include <vector>

namespace kelvane::core {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kHeaderFatSlots = 109;
constexpr std::size_t kEntryBytes = 128;
constexpr std::size_t kNameFieldBytes = 64;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The whole sectors of a compound file after its header sector; sector n
// starts at (n + 1) * sector size.
class Sectors {
 public:
  // Needs file_bytes of at least one sector, or the count would wrap below zero;
  // IsSoundCompoundFile asks for two. A partial sector at the end is not counted.
  Sectors(std::ifstream& in, std::uint64_t file_bytes, std::size_t sector_bytes)
      : in_(in),
        sector_bytes_(sector_bytes),
        count_(file_bytes / sector_bytes - 1),
        buffer_(sector_bytes) {}

  std::uint64_t Count() const { return count_; }
  std::size_t Bytes() const { return sector_bytes_; }

  // Sector `index` in full; empty when it lies beyond the file or cannot be read.
  std::span<const std::uint8_t> Read(std::uint32_t index) {
    if (index >= count_) return {};
    // An earlier short read leaves the fail bit set, which would make the seek and read fail too.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>((std::uint64_t{index} + 1) * sector_bytes_));
    in_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(sector_bytes_));
    if (!in_) return {};
    // The span views the one shared buffer, so the next Read overwrites it; callers must finish
    // with a sector before reading another.
    return buffer_;
  }

 private:
  std::ifstream& in_;
  std::size_t sector_bytes_;
  std::uint64_t count_;
  std::vector<std::uint8_t> buffer_;
};

// The FAT's sectors as the header's slots and the DIFAT chain list them;
// empty when one lies outside the file or the chain is cut short or loops.
std::vector<std::uint32_t> FatSectors(std::span<const std::uint8_t> header, Sectors& sectors) {
  const std::uint32_t fat_count = Le32(header, 44);
  // Checked before the reserve, so a false count cannot ask for more memory than the file's size
  // warrants.
  if (fat_count == 0 || fat_count > sectors.Count()) return {};
  std::vector<std::uint32_t> fat;
  fat.reserve(fat_count);
  // The 109 slots start at byte 76 and fill the header exactly: 76 + 4 * 109 = 512.
  for (std::size_t i = 0; i < kHeaderFatSlots && fat.size() < fat_count; ++i)
    fat.push_back(Le32(header, 76 + 4 * i));
  // Each DIFAT sector lists further FAT sectors and ends with the next one.
  const std::size_t per_difat = sectors.Bytes() / 4 - 1;
  // Used only when the header slots did not hold the whole list, so its value does not matter for
  // small files.
  std::uint32_t next = Le32(header, 68);
  std::uint64_t difat_sectors = 0;
  while (fat.size() < fat_count) {
    // A chain cannot have more sectors than the file; exceeding that count means it loops.
    if (++difat_sectors > sectors.Count()) return {};
    const auto difat = sectors.Read(next);
    if (difat.empty()) return {};
    for (std::size_t i = 0; i < per_difat && fat.size() < fat_count; ++i)
      fat.push_back(Le32(difat, 4 * i));
    // With 512-byte sectors per_difat is 127, so the link is at byte 508.
    next = Le32(difat, 4 * per_difat);
  }
  for (const std::uint32_t sector : fat)
    if (sector >= sectors.Count()) return {};
  return fat;
}

bool EntriesSound(std::span<const std::uint8_t> sector) {
  for (std::size_t at = 0; at + kEntryBytes <= sector.size(); at += kEntryBytes) {
    // The length is a 16-bit count of bytes right after the 64-byte name field; unused entries are
    // checked as well.
    const std::uint16_t name_bytes = Le16(sector, at + kNameFieldBytes);
    if (name_bytes > kNameFieldBytes || name_bytes % 2 != 0) return false;
  }
  return true;
}

}  // namespace

bool IsSoundCompoundFile(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uint64_t file_bytes = std::filesystem::file_size(file, ec);
  if (ec || file_bytes < kHeaderBytes) return false;
  std::ifstream in(file, std::ios::binary);
  std::array<std::uint8_t, kHeaderBytes> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
  if (std::memcmp(header.data(), kSignature.data(), kSignature.size()) != 0 ||
      Le16(header, 28) != 0xFFFE || Le16(header, 32) != 6)
    return false;
  const std::uint16_t version = Le16(header, 26);
  const std::uint16_t sector_shift = Le16(header, 30);
  if (!(version == 3 && sector_shift == 9) && !(version == 4 && sector_shift == 12)) return false;
  const std::size_t sector_bytes = std::size_t{1} << sector_shift;
  // Room for the header sector and at least one more, which also keeps the count in Sectors at 1
  // or above.
  if (file_bytes < 2 * sector_bytes) return false;

  Sectors sectors(in, file_bytes, sector_bytes);
  const std::vector<std::uint32_t> fat = FatSectors(header, sectors);
  if (fat.empty()) return false;

  // The directory: its chain through the FAT, each sector once, every
  // entry's name length within its field.
  const std::size_t per_fat = sector_bytes / 4;
  std::vector<bool> seen(sectors.Count(), false);
  std::uint32_t sector = Le32(header, 48);
  if (sector == kEndOfChain) return false;
  while (sector != kEndOfChain) {
    if (sector >= sectors.Count() || seen[sector]) return false;
    seen[sector] = true;
    const auto directory = sectors.Read(sector);
    if (directory.empty() || !EntriesSound(directory)) return false;
    // With 512-byte sectors a FAT sector holds 128 links, so the link of sector 130 is in fat[1],
    // slot 2, byte 8.
    const std::size_t fat_index = sector / per_fat;
    if (fat_index >= fat.size()) return false;
    // Replaces the directory bytes in the shared buffer, which is why the entries are checked
    // first.
    const auto fat_sector = sectors.Read(fat[fat_index]);
    if (fat_sector.empty()) return false;
    sector = Le32(fat_sector, 4 * (sector % per_fat));
  }
  return true;
}

}  // namespace kelvane::core
