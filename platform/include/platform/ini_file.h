#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kelvane::platform {

// An ini file read and written with the semantics of the Windows profile API:
// section and key names compare without case, the first occurrence wins,
// values are trimmed and lose one pair of surrounding quotes, and writing a
// key keeps every other line of the file as it stands.
//
// The file is read once at construction (and again by reload()); reads are
// served from that snapshot. Every write re-reads the file, changes it and
// replaces it atomically (temporary file in the same folder, then rename),
// serialised per file across all threads of the process; the snapshot then
// holds the new text. Files are UTF-8; a file that is not valid UTF-8 is read
// as GB18030 and written back as UTF-8.
class IniFile {
 public:
  // A missing file reads as empty and is created by the first write with
  // `create_mode` (0600 for files that hold secrets).
  explicit IniFile(std::filesystem::path path, unsigned create_mode = 0644);

  const std::filesystem::path& path() const { return path_; }
  // True when the file existed at the last read.
  bool exists() const { return exists_; }
  void reload();

  // The value, or `def` when the section or key is missing.
  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view def = {}) const;
  // GetPrivateProfileInt: missing gives `def`; otherwise an optional sign and
  // the leading decimal digits ("12abc" gives 12, "abc" gives 0).
  int read_int(std::string_view section, std::string_view key, int def) const;
  // The settings reader's variant: decimal, or hexadecimal after "0x"; a value
  // that is not wholly a number, or is missing, gives `def`.
  int read_int_strict(std::string_view section, std::string_view key, int def) const;
  bool has_key(std::string_view section, std::string_view key) const;

  // Names in file order, as spelt in the file; duplicates listed once.
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  // A section, key or value holding CR, LF or NUL, or a section holding ']',
  // or a key holding '=' is refused with std::errc::invalid_argument and
  // nothing is written. I/O failures return the system's error.
  std::error_code write_string(std::string_view section, std::string_view key,
                               std::string_view value);
  std::error_code write_int(std::string_view section, std::string_view key, long long value);
  std::error_code erase_key(std::string_view section, std::string_view key);
  std::error_code erase_section(std::string_view section);

  // Many writes in one rewrite of the file (settings saves write hundreds of keys).
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  std::error_code write_many(const std::vector<Entry>& entries);

 private:
  struct Line;
  std::filesystem::path path_;
  unsigned create_mode_;
  bool exists_ = false;
  std::vector<std::string> lines_;  // the file's lines, without line ends
};

}  // namespace kelvane::platform
