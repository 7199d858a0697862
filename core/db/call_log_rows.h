#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sql_dialect.h"
#include "core/model/call_log_info.h"

namespace soci {
class session;
class row;
}  // namespace soci

namespace kelvane::core {

// Stores the 21 columns LineID .. TestGrade of `record` as a new row, every
// value bound. Throws the driver's error.
void InsertCallLogRow(soci::session& db, const ACallLogInfo& record);
// Stores the records as new rows in one transaction, all or none, as many
// rows to a statement as the dialect allows. Throws the driver's error after
// rolling back.
void InsertCallLogRows(soci::session& db, std::span<const ACallLogInfo> records,
                       SqlDialect dialect);

// Stores the records that are not in the table yet, in one transaction, all
// or none: a record with the SeqID, Chan, StartDate, StartTime and
// WaveFilePath of a row already there, or of an earlier record of
// `records`, is left out. Returns how many it stored. Throws the driver's
// error after rolling back.
std::size_t InsertNewCallLogRows(soci::session& db, std::span<const ACallLogInfo> records,
                                 SqlDialect dialect);

// Stores `record` as InsertCallLogRow does unless a row with its SeqID is
// there already, in one transaction: true when it stored it, false when the
// row was there. A record without SeqID is always stored. Throws the
// driver's error after rolling back.
bool InsertCallLogRowOnce(soci::session& db, const ACallLogInfo& record);

// The record of a row of "select * from CallLogTable"; a missing or NULL
// column reads as empty text or 0, whatever type the database gives it.
ACallLogInfo CallLogFromRow(const soci::row& row);
// Every record of CallLogTable, in the order they were stored (by ID).
std::vector<ACallLogInfo> SelectAllCallLogs(soci::session& db);

// A column's value by name (compared without case) or by position; a
// missing or NULL column reads as empty text or 0.
std::string RowText(const soci::row& row, std::string_view column);
long long RowInteger(const soci::row& row, std::string_view column);
double RowReal(const soci::row& row, std::string_view column);
std::string RowTextAt(const soci::row& row, std::size_t position);
long long RowIntegerAt(const soci::row& row, std::size_t position);
double RowRealAt(const soci::row& row, std::size_t position);

}  // namespace kelvane::core
