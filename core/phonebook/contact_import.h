#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/phone_book_table.h"
#include "core/phonebook/sheet_read.h"

namespace kelvane::core {

// The contacts of a worksheet with no header row, column A the name, B and C
// the numbers, D the comment, every cell trimmed. Rows are read from the
// first on: a row with A and B both empty ends the list; a row without a
// name, or without a number of digits alone in B or C, is skipped. B fills
// the first number; C fills the first when it is still empty, else the
// second.
std::vector<Contact> ContactsFromRows(std::span<const SheetRow> rows);

struct ImportOutcome {
  enum class Status {
    kDone,            // `imported` contacts stored
    kRefused,         // the file was not read (`error` says why); nothing stored
    kDatabaseFailed,  // the phone book could not be opened or written; nothing stored
  };
  Status status = Status::kDone;
  std::size_t imported = 0;
  std::string error;
};

// Phases of an import, for its progress.
struct ImportProgress {
  std::size_t stored = 0;  // contacts stored so far
  std::size_t total = 0;   // contacts to store; 0 while the file is read
};

// Imports the first worksheet of `sheet` into the phone book `book` (created
// when missing), all or nothing. `progress` is called on the calling thread.
ImportOutcome ImportContactsFile(const std::filesystem::path& sheet,
                                 const std::filesystem::path& book,
                                 const std::function<void(ImportProgress)>& progress = {});

}  // namespace kelvane::core
