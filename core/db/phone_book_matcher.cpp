/*
 * Finds the contact whose number occurs in a caller's number by looking up windows of the caller's
 * text in a hash index that the constructor builds once.
 */
#include "core/db/phone_book_matcher.h"

#include <algorithm>

#include "core/config/time_texts.h"

namespace kelvane::core {

PhoneBookMatcher::PhoneBookMatcher(std::vector<Entry> entries) : entries_(std::move(entries)) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    for (const std::string* number : {&entries_[i].num1, &entries_[i].num2}) {
      if (number->empty()) continue;
      // emplace keeps the earlier entry of a number held twice.
      first_entry_.emplace(std::string_view(*number), i);
      if (std::find(lengths_.begin(), lengths_.end(), number->size()) == lengths_.end())
        lengths_.push_back(number->size());
    }
  }
}

std::string PhoneBookMatcher::Lookup(std::string_view number) const {
  const std::string_view wanted = TrimText(number);
  if (wanted.empty() || first_entry_.empty()) return {};
  // The smallest index wins, whatever the length: with 555 in entry 0 and 5551 in entry 1, 5551234
  // gives entry 0. entries_.size() stands for no match.
  std::size_t best = entries_.size();
  for (std::size_t length : lengths_) {
    // Written as a sum because wanted.size() - length would wrap around for a length greater than
    // wanted.
    for (std::size_t at = 0; at + length <= wanted.size(); ++at) {
      const auto it = first_entry_.find(wanted.substr(at, length));
      if (it != first_entry_.end()) best = std::min(best, it->second);
    }
  }
  return best < entries_.size() ? entries_[best].name : std::string();
}

}  // namespace kelvane::core
