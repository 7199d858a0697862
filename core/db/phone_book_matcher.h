#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvane::core {

// The phone book's entries taken once, for naming many numbers in a row (a
// search's results) without going back to the file for each. Gives the same
// names as PhoneBookCache::Lookup at the moment it was taken.
class PhoneBookMatcher {
 public:
  struct Entry {
    std::string name;
    std::string num1;
    std::string num2;
  };

  PhoneBookMatcher() = default;
  // `entries` in the phone book's order (UUID).
  explicit PhoneBookMatcher(std::vector<Entry> entries);
  // Move only: the index points into the entries.
  PhoneBookMatcher(PhoneBookMatcher&&) = default;
  PhoneBookMatcher& operator=(PhoneBookMatcher&&) = default;
  PhoneBookMatcher(const PhoneBookMatcher&) = delete;
  PhoneBookMatcher& operator=(const PhoneBookMatcher&) = delete;

  // The name of the first entry whose non-empty PhoneNum1 or PhoneNum2
  // occurs inside the trimmed `number`; '' when none does.
  std::string Lookup(std::string_view number) const;

 private:
  std::vector<Entry> entries_;
  // Each distinct number -> the first entry holding it; the numbers' lengths.
  // Looking up a caller's number then costs one probe per window of each
  // length, not one search per entry.
  std::unordered_map<std::string_view, std::size_t> first_entry_;
  std::vector<std::size_t> lengths_;
};

}  // namespace kelvane::core
