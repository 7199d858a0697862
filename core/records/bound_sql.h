#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvane::core::records {

// A statement, or a part of one, with the values it binds by name. Every
// value from a user or a record is bound; none is written into the text.
struct BoundSql {
  std::string sql;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, int>> integers;
};

}  // namespace kelvane::core::records
