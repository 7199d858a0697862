#pragma once

#include <string>
#include <vector>

#include "core/db/sql_dialect.h"

namespace kelvane::core {

// CallLogTable with its indexes (start date and time, their join where the
// database can index an expression, SeqID, WaveFilePath), as create
// statements of the dialect. The program creates the table only in its own
// SQLite files; for a server these are the statements an administrator runs.
std::vector<std::string> CallLogTableDdl(SqlDialect dialect);

}  // namespace kelvane::core
