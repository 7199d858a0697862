#pragma once

#include <string>
#include <string_view>

#include "core/model/call_log_info.h"

namespace kelvane::core {

struct MessageTexts;

// The text of one call-list cell: the record's field for the defined call
// column `id` (0..15); '' for any other id.
std::string CallCellText(int id, const ACallLogInfo& record, const MessageTexts& texts);
// The same by built-in column name; also knows the ring-time and score
// columns, which are not among the defined ones. '' for an unknown name.
std::string CallCellTextByName(std::string_view name, const ACallLogInfo& record,
                               const MessageTexts& texts);

// What the search page's list shows in a cell: a text and an image index
// (-1 none). The flag columns show only their images (6 locked, 7 backed
// up); the direction column its text and image 3 inbound, 2 outbound, 4
// missed, 18 outbound unanswered, 5 any other; a call that never rang no
// ring count. The list asks for each apart, as it draws them apart.
std::string CallListText(std::string_view name, const ACallLogInfo& record,
                         const MessageTexts& texts);
int CallListImage(std::string_view name, const ACallLogInfo& record);

// Index of a call-list header image: 6 lock flag, 7 backup flag, -1 none.
int CallColumnHeaderImage(std::string_view name);

enum class ColumnAlignment { kLeft, kCenter, kRight };
ColumnAlignment CallColumnAlignment(std::string_view name);

// False for the columns whose header shows its fixed image instead.
bool CallColumnShowsSortMark(std::string_view name);

// Orders two records by one call-list column, ascending: < 0 when `a` sorts
// first, 0 when equal, > 0 otherwise. Texts compare without ASCII case; the
// date column breaks ties by the time.
using CallRecordCompare = int (*)(const ACallLogInfo& a, const ACallLogInfo& b);
// The comparator of a column name; nullptr for a name without one.
CallRecordCompare CallRecordComparator(std::string_view name);
// The comparator of `name` in the given direction; 0 for a name without one.
int CompareCallRecords(std::string_view name, const ACallLogInfo& a, const ACallLogInfo& b,
                       bool ascending);

}  // namespace kelvane::core
