#pragma once

#include <string>

namespace kelvane::core {

// A row of UsersTable, the web accounts. Pass is the stored form of the
// password (a pbkdf2_sha256 hash, or clear text from an older store); it is
// never shown.
struct UserRow {
  long long ID = 0;  // the table's counter; 0 for an account not yet stored
  std::string UserName;
  std::string Pass;
  long long Admin = 0;  // 1 administrator
  std::string ViewRight;
  std::string SearchRight;
  std::string PlayRight;
  std::string DelRight;
  std::string Comment;
  std::string SearchRight2;
  std::string ReserveStr;

  friend bool operator==(const UserRow&, const UserRow&) = default;
};

}  // namespace kelvane::core
