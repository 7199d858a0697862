#pragma once

#include <cstdlib>
#include <string>

#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/db/call_log_schema.h"
#include "core/db/sqlite_file.h"

namespace kelvane::bench {

// How the generated calls differ between the benches that share the generator.
struct CallLogFill {
  int call_types = 5;         // CallType runs through 0 .. call_types - 1
  bool dated_folders = true;  // WaveFilePath "yyyymmdd/<chan>_<n>.wav", else "2025/<chan>_<n>.wav"
};

inline constexpr int kFillDays = 730;  // 2025-01-01 .. 2026-12-31

// `records` calls on 64 channels spread evenly over two years, made by SQLite
// itself in one statement with the program's schema; the indexes are built
// after the rows, which is many times faster than keeping them up to date.
inline void FillCallLog(core::CallLogDb& db, long long records, const CallLogFill& fill = {}) {
  core::ACallLogInfo first;
  first.StartDate = "2025-01-01";
  first.StartTime = "00:00:00";
  if (db.InsertCallLog(first) != 0) std::abort();  // creates the file with its schema
  db.Close();
  auto s = core::OpenSqliteFile(db.CallLogDbPath());
  *s << "delete from CallLogTable";
  for (const char* index :
       {"CallLogStart", "CallLogStartJoined", "CallLogSeqID", "CallLogWavePath"})
    *s << std::string("drop index if exists ") + index;
  const std::string n = std::to_string(records);
  const std::string day = "(x * " + std::to_string(kFillDays) + " / " + n + ")";
  const std::string second = "(x * 86400 * " + std::to_string(kFillDays) + " / " + n + " % 86400)";
  const std::string folder =
      fill.dated_folders ? "strftime('%Y%m%d', date('2025-01-01', '+' || " + day + " || ' days'))"
                         : std::string("'2025'");
  *s << "pragma synchronous=off";
  *s << "insert into CallLogTable (LineID, Chan, AgentID, AgentName, StartDate, StartTime, "
        "DuringTime, CallerID, DTMF, WaveFilePath, CNote, CallType, Rings, VIFlag, BackUpFlag, "
        "SeqID, VerID, RingSecs, TestScore, MaxScore, TestGrade) "
        "with recursive c(x) as (select 0 union all select x + 1 from c where x < " +
            std::to_string(records - 1) +
            ") select 'Line ' || (x % 64 + 1), x % 64 + 1, 'A' || (x % 40), "
            "'Agent ' || (x % 40), date('2025-01-01', '+' || " +
            day + " || ' days'), time(" + second +
            ", 'unixepoch'), time(x * 37 % 900, 'unixepoch'), "
            "'13' || substr('000000000' || (x * 7919 % 1000000000), -9), "
            "case when x % 5 in (1, 4) then '0755' || (x * 104729 % 10000000) else '' end, " +
            folder +
            " || '/' || (x % 64 + 1) || '_' || x || '.wav', "
            "case when x % 50 = 0 then 'callback requested' else '' end, x % " +
            std::to_string(fill.call_types) +
            ", x % 6, 0, 0, "
            "'S-' || x, 5, x % 30, 0, 0, 0 from c";
  for (const std::string& ddl :
       core::CallLogTableDdl(core::SqlDialect(core::SqlDialect::Kind::SQLite))) {
    if (ddl.rfind("create index", 0) == 0) *s << ddl;
  }
  *s << "analyze";
}

}  // namespace kelvane::bench
