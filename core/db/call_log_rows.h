#pragma once

#include <string>
#include <string_view>

#include "core/model/call_log_info.h"

namespace soci {
class session;
class row;
}  // namespace soci

namespace kelvane::core {

// Stores the 21 columns LineID .. TestGrade of `record` as a new row, every
// value bound. Throws the driver's error.
void InsertCallLogRow(soci::session& db, const ACallLogInfo& record);

// The record of a row of "select * from CallLogTable"; a missing or NULL
// column reads as empty text or 0, whatever type the database gives it.
ACallLogInfo CallLogFromRow(const soci::row& row);

std::string RowText(const soci::row& row, std::string_view column);
long long RowInteger(const soci::row& row, std::string_view column);
double RowReal(const soci::row& row, std::string_view column);

}  // namespace kelvane::core
