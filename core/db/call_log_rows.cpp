#include "call_log_rows.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <soci/soci.h>

namespace kelvane::core {
namespace {

// Column position by name, compared without case (servers differ in the
// case they report names in); npos when absent.
std::size_t ColumnIndex(const soci::row& row, std::string_view column) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string& name = row.get_properties(i).get_name();
    if (name.size() != column.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(name[k])) ==
             std::tolower(static_cast<unsigned char>(column[k]));
    }
    if (same) return i;
  }
  return std::string::npos;
}

std::int32_t ToInt32(long long v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::string RowText(const soci::row& row, std::string_view column) {
  const std::size_t i = ColumnIndex(row, column);
  if (i == std::string::npos || row.get_indicator(i) == soci::i_null) return {};
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_string:
      return row.get<std::string>(i);
    case soci::dt_integer:
      return std::to_string(row.get<int>(i));
    case soci::dt_long_long:
      return std::to_string(row.get<long long>(i));
    case soci::dt_unsigned_long_long:
      return std::to_string(row.get<unsigned long long>(i));
    case soci::dt_double: {
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, row.get<double>(i));
      return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    default:
      return {};
  }
}

long long RowInteger(const soci::row& row, std::string_view column) {
  const std::size_t i = ColumnIndex(row, column);
  if (i == std::string::npos || row.get_indicator(i) == soci::i_null) return 0;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return row.get<long long>(i);
    case soci::dt_unsigned_long_long:
      return static_cast<long long>(row.get<unsigned long long>(i));
    case soci::dt_double: {
      const double d = row.get<double>(i);
      return std::isfinite(d) ? std::llround(d) : 0;
    }
    case soci::dt_string: {
      const std::string s = row.get<std::string>(i);
      long long v = 0;
      std::from_chars(s.data(), s.data() + s.size(), v);
      return v;
    }
    default:
      return 0;
  }
}

double RowReal(const soci::row& row, std::string_view column) {
  const std::size_t i = ColumnIndex(row, column);
  if (i == std::string::npos || row.get_indicator(i) == soci::i_null) return 0;
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_double:
      return row.get<double>(i);
    case soci::dt_integer:
      return row.get<int>(i);
    case soci::dt_long_long:
      return static_cast<double>(row.get<long long>(i));
    case soci::dt_unsigned_long_long:
      return static_cast<double>(row.get<unsigned long long>(i));
    case soci::dt_string: {
      const std::string s = row.get<std::string>(i);
      double v = 0;
      std::from_chars(s.data(), s.data() + s.size(), v);
      return v;
    }
    default:
      return 0;
  }
}

ACallLogInfo CallLogFromRow(const soci::row& row) {
  ACallLogInfo r;
  r.ID = ToInt32(RowInteger(row, "ID"));
  r.LineID = RowText(row, "LineID");
  r.Chan = ToInt32(RowInteger(row, "Chan"));
  r.AgentID = RowText(row, "AgentID");
  r.AgentName = RowText(row, "AgentName");
  r.StartDate = RowText(row, "StartDate");
  r.StartTime = RowText(row, "StartTime");
  r.DuringTime = RowText(row, "DuringTime");
  r.CallerID = RowText(row, "CallerID");
  r.DTMF = RowText(row, "DTMF");
  r.WaveFilePath = RowText(row, "WaveFilePath");
  r.CNote = RowText(row, "CNote");
  r.CallType = ToInt32(RowInteger(row, "CallType"));
  r.Rings = ToInt32(RowInteger(row, "Rings"));
  r.VIFlag = ToInt32(RowInteger(row, "VIFlag"));
  r.BackUpFlag = ToInt32(RowInteger(row, "BackUpFlag"));
  r.SeqID = RowText(row, "SeqID");
  r.VerID = ToInt32(RowInteger(row, "VerID"));
  r.RingSecs = ToInt32(RowInteger(row, "RingSecs"));
  r.MaxScore = ToInt32(RowInteger(row, "MaxScore"));
  r.TestScore = RowReal(row, "TestScore");
  r.TestGrade = RowReal(row, "TestGrade");
  return r;
}

void InsertCallLogRow(soci::session& db, const ACallLogInfo& r) {
  db << "insert into CallLogTable (LineID, Chan, AgentID, AgentName, StartDate, StartTime, "
        "DuringTime, CallerID, DTMF, WaveFilePath, CNote, CallType, Rings, VIFlag, BackUpFlag, "
        "SeqID, VerID, RingSecs, TestScore, MaxScore, TestGrade) values (:LineID, :Chan, "
        ":AgentID, :AgentName, :StartDate, :StartTime, :DuringTime, :CallerID, :DTMF, "
        ":WaveFilePath, :CNote, :CallType, :Rings, :VIFlag, :BackUpFlag, :SeqID, :VerID, "
        ":RingSecs, :TestScore, :MaxScore, :TestGrade)",
      soci::use(r.LineID, "LineID"), soci::use(r.Chan, "Chan"), soci::use(r.AgentID, "AgentID"),
      soci::use(r.AgentName, "AgentName"), soci::use(r.StartDate, "StartDate"),
      soci::use(r.StartTime, "StartTime"), soci::use(r.DuringTime, "DuringTime"),
      soci::use(r.CallerID, "CallerID"), soci::use(r.DTMF, "DTMF"),
      soci::use(r.WaveFilePath, "WaveFilePath"), soci::use(r.CNote, "CNote"),
      soci::use(r.CallType, "CallType"), soci::use(r.Rings, "Rings"), soci::use(r.VIFlag, "VIFlag"),
      soci::use(r.BackUpFlag, "BackUpFlag"), soci::use(r.SeqID, "SeqID"),
      soci::use(r.VerID, "VerID"), soci::use(r.RingSecs, "RingSecs"),
      soci::use(r.TestScore, "TestScore"), soci::use(r.MaxScore, "MaxScore"),
      soci::use(r.TestGrade, "TestGrade");
}

}  // namespace kelvane::core
