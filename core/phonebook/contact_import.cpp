/*
 * Turns worksheet rows into contacts and stores them in the phone book. Reading and filtering
 * finish before the database is touched, so a refused sheet leaves the book as it was.
 */
#include "core/phonebook/contact_import.h"

#include "core/config/time_texts.h"
#include "core/phonebook/sheet_file.h"

namespace kelvane::core {

std::vector<Contact> ContactsFromRows(std::span<const SheetRow> rows) {
  std::vector<Contact> contacts;
  std::size_t expected = 1;
  for (const SheetRow& row : rows) {
    // A row number left out is an empty row, which ends the list.
    if (row.number != expected) break;
    // Counted before the skips below, so a row without a usable contact does not look like a gap.
    ++expected;
    const std::string_view name = TrimText(row.cells[0]);
    const std::string_view b = TrimText(row.cells[1]);
    const std::string_view c = TrimText(row.cells[2]);
    if (name.empty() && b.empty()) break;
    if (name.empty()) continue;
    Contact contact;
    contact.PersonName = name;
    // A B cell that is not all digits is ignored, not fatal: with "n/a" in B and "123" in C, the
    // contact gets PhoneNum1 "123".
    if (!b.empty() && IsAllDigits(b)) contact.PhoneNum1 = b;
    if (!c.empty() && IsAllDigits(c))
      (contact.PhoneNum1.empty() ? contact.PhoneNum1 : contact.PhoneNum2) = c;
    if (contact.PhoneNum1.empty()) continue;
    contact.Comment = TrimText(row.cells[3]);
    contacts.push_back(std::move(contact));
  }
  return contacts;
}

ImportOutcome ImportContactsFile(const std::filesystem::path& sheet,
                                 const std::filesystem::path& book,
                                 const std::function<void(ImportProgress)>& progress) {
  // Reports a total of 0 before the sheet is read, while the number of contacts is still unknown.
  if (progress) progress({});
  ImportOutcome outcome;
  std::vector<Contact> contacts;
  {
    // The inner block frees the sheet's rows before the contacts are stored.
    const SheetRead read = ReadFirstSheet(sheet);
    if (!read.ok()) {
      outcome.status = ImportOutcome::Status::kRefused;
      outcome.error = read.error;
      return outcome;
    }
    contacts = ContactsFromRows(read.rows);
  }
  const std::size_t total = contacts.size();
  const bool stored = InsertContacts(book, contacts, [&](std::size_t done) {
    if (progress) progress({done, total});
  });
  if (!stored) {
    outcome.status = ImportOutcome::Status::kDatabaseFailed;
    return outcome;
  }
  outcome.imported = total;
  return outcome;
}

}  // namespace kelvane::core
