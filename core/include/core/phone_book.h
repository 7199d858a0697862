#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::core {

// The phone book's names and numbers, kept in memory and read again from
// PhoneBook.dat when the file (or its write-ahead log) changed. Safe to call
// from any thread.
class PhoneBookCache {
 public:
  explicit PhoneBookCache(std::filesystem::path file);

  // The name of the first contact (in UUID order) whose non-empty PhoneNum1
  // or PhoneNum2 occurs inside the trimmed `number`; '' when none matches,
  // the file is missing or cannot be read.
  std::string Lookup(std::string_view number);

 private:
  struct Entry {
    std::string name;
    std::string num1;
    std::string num2;
  };
  struct Stamp {
    bool exists = false;
    long long mtime_ns = 0;
    long long size = 0;
    unsigned long long inode = 0;
    long long wal_mtime_ns = 0;
    long long wal_size = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp CurrentStamp() const;
  void Reload();

  std::filesystem::path file_;
  std::mutex mutex_;
  Stamp stamp_;
  bool loaded_ = false;
  std::vector<Entry> entries_;
};

// LookupCallerName: '' unless the phone book is enabled and `number` is not blank.
std::string LookupCallerName(bool phone_book_enabled, PhoneBookCache& book,
                             std::string_view number);

}  // namespace kelvane::core
