/*
 * Turns one call record into what a call list displays and sorts by, with the column name as the
 * key. CallCellText maps a numeric id to a name and hands over to CallCellTextByName, which picks
 * and formats the field; CallListText wraps that for the list and blanks what CallListImage draws
 * instead. Sorting goes through kComparators, which pairs column names with functions;
 * CompareCallRecords looks one up and applies the direction. An unknown column has no text, no
 * image and no order.
 */
#include "core/views/call_cell_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "core/config/column_sets.h"
#include "core/config/message_texts.h"

namespace kelvane::core {
namespace {

namespace cc = call_column;

// The built-in flag texts: not translated.
constexpr std::string_view kLockedText = "已锁";
constexpr std::string_view kBackedUpText = "已备份";

// Gives two decimals with a point whatever the locale, since to_chars ignores it: 87.5 becomes
// "87.50". A value whose digits do not fit the 64 bytes, such as 1e100, gives an empty text.
std::string Fixed2(double value) {
  std::array<char, 64> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed, 2);
  if (ec != std::errc()) return {};
  return std::string(buffer.data(), end);
}

std::string DirectionText(std::int32_t call_type, const MessageTexts& texts) {
  switch (call_type) {
    case 0:
      return texts[TextId::ColCallInbound];
    case 1:
      return texts[TextId::ColCallOutbound];
    case 2:
      return texts[TextId::ColCallMissed];
    case 4:
      return texts[TextId::ColCalloutNoanswer];
    default:
      return texts[TextId::ColCallUnknown];
  }
}

// Reduces a difference to -1, 0 or 1, so that narrowing to int cannot change its sign.
int Sign(long long difference) {
  return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// The parameters widen the fields to long long before the subtraction, so two 32-bit values cannot
// overflow it.
int CompareNumbers(long long a, long long b) {
  return Sign(a - b);
}

int CompareDoubles(double a, double b) {
  return a > b ? 1 : (a < b ? -1 : 0);
}

// ASCII letters compare without case, other bytes by value.
int CompareTexts(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto lower = [](char c) {
      // A plain char may be signed; as unsigned, bytes of 0x80 and above, as in UTF-8 Chinese,
      // sort after ASCII rather than before it.
      const auto u = static_cast<unsigned char>(c);
      return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
    };
    const int d = static_cast<int>(lower(a[i])) - static_cast<int>(lower(b[i]));
    if (d != 0) return Sign(d);
  }
  // With an equal common part the shorter text comes first: "Ab" against "abc" ties on two bytes,
  // then 2 - 3 gives -1.
  return CompareNumbers(static_cast<long long>(a.size()), static_cast<long long>(b.size()));
}

// The member pointer is a template argument, so each instance is a plain function whose address
// fits CallRecordCompare and can stand in a constexpr table.
template <auto Field>
int ByNumber(const ACallLogInfo& a, const ACallLogInfo& b) {
  return CompareNumbers(a.*Field, b.*Field);
}

template <auto Field>
int ByText(const ACallLogInfo& a, const ACallLogInfo& b) {
  return CompareTexts(a.*Field, b.*Field);
}

template <auto Field>
int ByDouble(const ACallLogInfo& a, const ACallLogInfo& b) {
  return CompareDoubles(a.*Field, b.*Field);
}

int ByDateThenTime(const ACallLogInfo& a, const ACallLogInfo& b) {
  const int by_date = CompareTexts(a.StartDate, b.StartDate);
  return by_date != 0 ? by_date : CompareTexts(a.StartTime, b.StartTime);
}

using A = ACallLogInfo;
// The size must match the entries: a larger one leaves empty pairs at the end, a smaller one does
// not compile. A column missing here has no comparator, so CompareCallRecords treats its records
// as equal.
constexpr std::array<std::pair<std::string_view, CallRecordCompare>, 20> kComparators{{
    {cc::kDirection, &ByNumber<&A::CallType>},
    {cc::kLockFlag, &ByNumber<&A::VIFlag>},
    {cc::kBackupFlag, &ByNumber<&A::BackUpFlag>},
    {cc::kLineName, &ByText<&A::LineID>},
    {cc::kAgentName, &ByText<&A::AgentName>},
    {cc::kDate, &ByDateThenTime},
    {cc::kTime, &ByText<&A::StartTime>},
    {cc::kCallerID, &ByText<&A::CallerID>},
    {cc::kDtmf, &ByText<&A::DTMF>},
    {cc::kDuration, &ByText<&A::DuringTime>},
    {cc::kAgentID, &ByText<&A::AgentID>},
    {cc::kCallerName, &ByText<&A::CallerName>},
    {cc::kNote, &ByText<&A::CNote>},
    {cc::kSessionID, &ByText<&A::SeqID>},
    {cc::kChannel, &ByNumber<&A::Chan>},
    {cc::kRings, &ByNumber<&A::Rings>},
    {cc::kRingSecs, &ByNumber<&A::RingSecs>},
    {cc::kScore, &ByDouble<&A::TestScore>},
    {cc::kMaxScore, &ByNumber<&A::MaxScore>},
    {cc::kGrade, &ByDouble<&A::TestGrade>},
}};

}  // namespace

std::string CallCellText(int id, const ACallLogInfo& record, const MessageTexts& texts) {
  const std::string_view name = CallColumnName(id);
  if (name.empty()) return {};
  return CallCellTextByName(name, record, texts);
}

std::string CallCellTextByName(std::string_view name, const ACallLogInfo& r,
                               const MessageTexts& texts) {
  if (name == cc::kDirection) return DirectionText(r.CallType, texts);
  if (name == cc::kLockFlag) return r.VIFlag == 1 ? std::string(kLockedText) : std::string();
  if (name == cc::kBackupFlag)
    return r.BackUpFlag == 1 ? std::string(kBackedUpText) : std::string();
  if (name == cc::kLineName) return r.LineID;
  if (name == cc::kAgentName) return r.AgentName;
  if (name == cc::kDate) return r.StartDate;
  if (name == cc::kTime) return r.StartTime;
  if (name == cc::kCallerID) return r.CallerID;
  if (name == cc::kDtmf) return r.DTMF;
  if (name == cc::kDuration) return r.DuringTime;
  if (name == cc::kAgentID) return r.AgentID;
  if (name == cc::kCallerName) return r.CallerName;
  if (name == cc::kNote) return r.CNote;
  if (name == cc::kSessionID) return r.SeqID;
  if (name == cc::kChannel) return std::to_string(r.Chan);
  if (name == cc::kRings) return std::to_string(r.Rings);
  // Depends on Rings rather than on RingSecs: a call with Rings 0 shows nothing here, while the
  // ring count above still gives "0".
  if (name == cc::kRingSecs) return r.Rings > 0 ? std::to_string(r.RingSecs) : std::string();
  // A MaxScore of 0 or less blanks all three score columns; with a MaxScore of 100, a TestScore of
  // 0 shows "0.00".
  if (name == cc::kScore) return r.MaxScore > 0 ? Fixed2(r.TestScore) : std::string();
  if (name == cc::kGrade) return r.MaxScore > 0 ? Fixed2(r.TestGrade) + "%" : std::string();
  if (name == cc::kMaxScore) return r.MaxScore > 0 ? std::to_string(r.MaxScore) : std::string();
  return {};
}

std::string CallListText(std::string_view name, const ACallLogInfo& record,
                         const MessageTexts& texts) {
  if (name == cc::kLockFlag || name == cc::kBackupFlag) return {};
  if (name == cc::kRings && record.Rings <= 0) return {};
  return CallCellTextByName(name, record, texts);
}

int CallListImage(std::string_view name, const ACallLogInfo& record) {
  if (name == cc::kLockFlag) return record.VIFlag == 1 ? 6 : -1;
  if (name == cc::kBackupFlag) return record.BackUpFlag == 1 ? 7 : -1;
  // Past the two flags only the direction column has an image, and its switch always yields one, 5
  // for an unlisted CallType.
  if (name != cc::kDirection) return -1;
  switch (record.CallType) {
    case call_type::kIncoming:
      return 3;
    case call_type::kOutgoing:
      return 2;
    case call_type::kMissed:
      return 4;
    case call_type::kOutgoingUnanswered:
      return 18;
    default:
      return 5;
  }
}

int CallColumnHeaderImage(std::string_view name) {
  if (name == cc::kLockFlag) return 6;
  if (name == cc::kBackupFlag) return 7;
  return -1;
}

ColumnAlignment CallColumnAlignment(std::string_view name) {
  if (name == cc::kChannel || name == cc::kDate || name == cc::kTime || name == cc::kDuration ||
      name == cc::kRings || name == cc::kRingSecs)
    return ColumnAlignment::kCenter;
  if (name == cc::kScore || name == cc::kMaxScore || name == cc::kGrade)
    return ColumnAlignment::kRight;
  return ColumnAlignment::kLeft;
}

bool CallColumnShowsSortMark(std::string_view name) {
  return name != cc::kLockFlag && name != cc::kBackupFlag;
}

CallRecordCompare CallRecordComparator(std::string_view name) {
  for (const auto& [column, compare] : kComparators)
    if (column == name) return compare;
  return nullptr;
}

int CompareCallRecords(std::string_view name, const ACallLogInfo& a, const ACallLogInfo& b,
                       bool ascending) {
  const CallRecordCompare compare = CallRecordComparator(name);
  if (compare == nullptr) return 0;
  const int result = compare(a, b);
  // The comparators give -1, 0 or 1, so the negation cannot overflow, and ties stay 0 in both
  // directions. For the date column it reverses the time order too.
  return ascending ? result : -result;
}

}  // namespace kelvane::core
