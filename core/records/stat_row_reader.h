#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace soci {
class session;
}

namespace kelvane::core::records {

// A select of the statistics with the texts it binds by name.
struct StatStatement {
  std::string sql;
  std::vector<std::pair<std::string, std::string>> texts;
};

// Hands each row of `statement` to `take` as its first `columns` columns in
// text (NULL as ''), valid during the call, until `take` returns false. On
// the embedded file the rows come through SQLite itself: a generic row of
// the database layer costs several times what SQLite does. Throws on failure.
void ReadStatRows(soci::session& db, const StatStatement& statement, std::size_t columns,
                  const std::function<bool(std::span<const std::string_view>)>& take);

}  // namespace kelvane::core::records
