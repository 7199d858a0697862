#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/phone_book_matcher.h"

namespace soci {
class session;
}

namespace kelvane::core {

// The phone book's names and numbers, kept in memory and read again from
// PhoneBook.dat when another connection committed a change (SQLite's
// data_version on a kept read-only connection) or the file was replaced.
// Safe to call from any thread.
class PhoneBookCache {
 public:
  explicit PhoneBookCache(std::filesystem::path file);
  ~PhoneBookCache();

  // The name of the first contact (in UUID order) whose non-empty PhoneNum1
  // or PhoneNum2 occurs inside the trimmed `number`; '' when none matches,
  // the file is missing or cannot be read.
  std::string Lookup(std::string_view number);
  // The entries as they are now, for naming many numbers with the rule of
  // Lookup; empty when the file is missing or cannot be read.
  PhoneBookMatcher Matcher();

 private:
  using Entry = PhoneBookMatcher::Entry;
  // Brings entries_ up to date; keeps them when the file cannot be read now.
  void Refresh();
  bool Reload();

  std::filesystem::path file_;
  std::mutex mutex_;
  std::unique_ptr<soci::session> db_;  // read-only, kept between lookups
  unsigned long long inode_ = 0;       // of the file db_ has open
  long long data_version_ = -1;        // of the entries loaded
  std::vector<Entry> entries_;
};

// LookupCallerName: '' unless the phone book is enabled and `number` is not blank.
std::string LookupCallerName(bool phone_book_enabled, PhoneBookCache& book,
                             std::string_view number);

}  // namespace kelvane::core
