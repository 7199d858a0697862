#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvane::core {

// The contacts of PhoneBook.dat (PhoneBookTable). Every call opens its own
// connection; the caller-name lookup (PhoneBookCache) sees each committed
// change at its next lookup.

struct Contact {
  long long UUID = 0;  // the table's counter; 0 for a contact not yet stored
  std::string PersonName;
  std::string PhoneNum1;
  std::string PhoneNum2;
  std::string Comment;

  friend bool operator==(const Contact&, const Contact&) = default;
};

// The conditions of a search; an absent one is not applied. A name or
// number text matches when a column contains it ('%' and '_' meaning
// themselves); the number is looked for in both numbers. An empty comment
// text keeps the contacts that have a comment.
struct ContactSearch {
  std::optional<std::string> NameContains;
  std::optional<std::string> NumberContains;
  std::optional<std::string> CommentContains;
};

// The contacts that meet every condition, by PersonName, PhoneNum1,
// PhoneNum2. Null when the file is missing or cannot be read.
std::optional<std::vector<Contact>> SearchContacts(const std::filesystem::path& file,
                                                   const ContactSearch& search);

// Stores a new contact (its UUID is ignored), creating the file when
// missing; false when the database refused.
bool InsertContact(const std::filesystem::path& file, const Contact& contact);
// Rewrites the row with contact.UUID; false when the file or the row is
// missing or the database refused: nothing was written then.
bool UpdateContact(const std::filesystem::path& file, const Contact& contact);
// Deletes the rows with these UUIDs in one transaction: the number deleted,
// or null (nothing deleted) when the file is missing or the database refused.
std::optional<int> DeleteContacts(const std::filesystem::path& file,
                                  std::span<const long long> uuids);

// Stores all `contacts` in one transaction, creating the file when missing:
// either every one is stored or, when any insert fails, none is. `progress`
// (when given) hears the number stored so far now and then, from the calling
// thread. False when nothing was stored.
bool InsertContacts(const std::filesystem::path& file, std::span<const Contact> contacts,
                    const std::function<void(std::size_t stored)>& progress = {});

}  // namespace kelvane::core
