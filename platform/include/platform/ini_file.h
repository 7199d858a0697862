#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kelvane::platform {

// An ini file read and written with the semantics of the Windows profile API:
// section and key names compare without case (ASCII letters) and are trimmed,
// the first occurrence of a key wins (sections of the same name are searched
// in file order), values are trimmed and lose one pair of surrounding quotes
// (" or '), and writing a key keeps every other line of the file as it
// stands. Lines starting with ';' are comments.
//
// The file is read once at construction (and again by reload()); reads are
// served from that snapshot. Every write re-reads the file, changes it and
// replaces it atomically (temporary file in the same folder, then rename),
// serialised per file across all threads of the process; the snapshot then
// holds the new text. Files are UTF-8; a line that is not valid UTF-8 is read
// as GB18030 and written back as UTF-8. A line that neither reads (its bytes
// read as U+FFFD) is written back byte for byte until a write changes it. A
// UTF-8 byte order mark stays. Line ends (LF or CR LF) follow the file. One
// object may be used from several threads.
class IniFile {
 public:
  // A missing file reads as empty and is created by the first write with
  // exactly `create_mode` (0600 for files that hold secrets). An existing
  // file keeps its mode.
  explicit IniFile(std::filesystem::path path, unsigned create_mode = 0644);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // True when the file existed at the last read or write.
  bool exists() const;
  // Reads the file again. A file that cannot be read reads as empty and its
  // error is returned (a missing file is no error).
  std::error_code reload();

  // The value, or `def` when the section or key is missing.
  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view def = {}) const;
  // GetPrivateProfileInt: missing or empty gives `def`; otherwise an optional
  // sign and the leading decimal digits ("12abc" gives 12, "abc" gives 0),
  // held to the range of int.
  int read_int(std::string_view section, std::string_view key, int def) const;
  // The settings reader's variant: decimal, or hexadecimal after "0x"; a value
  // that is not wholly a number, is out of range, or is missing gives `def`.
  int read_int_strict(std::string_view section, std::string_view key, int def) const;
  // A flag as the settings reader takes it: read_int_strict, not 0 is true.
  bool read_bool(std::string_view section, std::string_view key, bool def) const;
  bool has_key(std::string_view section, std::string_view key) const;

  // Names in file order, as spelt in the file; duplicates listed once.
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  // Empty names, a section, key or value holding CR, LF or NUL, a section
  // holding ']', or a key holding '=' or starting with ';' or '[' are refused
  // with std::errc::invalid_argument, text that is not UTF-8 with
  // std::errc::illegal_byte_sequence; nothing is written then. I/O failures
  // return the system's error and leave the file as it was. The value is
  // written as it stands (as the profile API does, surrounding blanks are
  // lost when it is read again).
  std::error_code write_string(std::string_view section, std::string_view key,
                               std::string_view value);
  std::error_code write_int(std::string_view section, std::string_view key, long long value);
  // Every occurrence of the key in every section of that name.
  std::error_code erase_key(std::string_view section, std::string_view key);
  // Every section of that name with all its lines.
  std::error_code erase_section(std::string_view section);

  // Many writes in one rewrite of the file (settings saves write hundreds of
  // keys). Nothing is written when any entry is refused.
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  std::error_code write_many(const std::vector<Entry>& entries);
  // The same, and every occurrence of each key of `erased` (its value is not
  // used) removed, in the same one rewrite.
  std::error_code write_many(const std::vector<Entry>& entries, const std::vector<Entry>& erased);

 private:
  struct Document;
  struct Edit;
  std::error_code apply(const std::vector<Edit>& edits);

  std::filesystem::path path_;
  unsigned create_mode_;
  mutable std::mutex mutex_;  // guards doc_ and exists_
  std::unique_ptr<Document> doc_;
  bool exists_ = false;
};

}  // namespace kelvane::platform
