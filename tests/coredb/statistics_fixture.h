#pragma once

// Call records for the statistics tests, and the sqlite3 program's own
// figures over the file that holds them.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/model/call_log_info.h"

namespace kelvane::core::test {

// The period the fixture's records fall around: 2024-02-26 (a Monday) to
// 2024-03-10 (a Sunday), which holds 29 February and the Sunday 3 March.
inline constexpr const char* kStatFromDate = "2024-02-26";
inline constexpr const char* kStatToDate = "2024-03-10";
inline constexpr const char* kMalformedDuration = "1:5:x";

inline ACallLogInfo StatRecord(int chan, std::string agent, int type, int ver, std::string date,
                               std::string time, std::string during) {
  ACallLogInfo r;
  r.Chan = chan;
  r.AgentName = std::move(agent);
  r.CallType = type;
  r.VerID = ver;
  r.StartDate = std::move(date);
  r.StartTime = std::move(time);
  r.DuringTime = std::move(during);
  r.LineID = "Line";
  r.WaveFilePath = "x.wav";
  r.CallerID = "5550" + std::to_string(chan);
  r.DTMF = "8800" + std::to_string(chan % 3);
  return r;
}

// Every CallType 0..4, VerIDs 0, 2 and 5, starts at midnight and on the last
// second of a day, 29 February, a Sunday, records just outside the period,
// agents whose names repeat, blanks around names, and one malformed length.
inline std::vector<ACallLogInfo> StatisticsFixture() {
  std::vector<ACallLogInfo> records = {
      StatRecord(1, "张三", 0, 5, "2024-02-29", "00:00:00", "00:01:05"),
      StatRecord(1, "张三", 1, 2, "2024-03-03", "23:59:59", "01:00:00"),
      StatRecord(2, "李四", 2, 5, "2024-03-03", "12:30:00", "00:00:00"),
      StatRecord(2, " 李四 ", 3, 5, "2024-02-26", "00:00:00", "00:00:30"),
      StatRecord(3, "王五", 4, 2, "2024-03-10", "23:59:59", "00:02:00"),
      StatRecord(3, "王五", 0, 5, "2024-03-01", "09:15:00", kMalformedDuration),
      StatRecord(1, "张三", 0, 0, "2024-03-01", "10:00:00", "00:10:00"),  // VerID 0
      StatRecord(1, "张三", 0, 5, "2024-02-25", "23:59:59", "00:00:09"),  // before the period
      StatRecord(1, "张三", 0, 5, "2024-03-11", "00:00:00", "00:00:09"),  // after it
  };
  std::mt19937 rng(11);
  const auto below = [&rng](unsigned n) { return static_cast<int>(rng() % n); };
  const char* agents[] = {"张三", "李四", "王五", "赵六"};
  char date[16], time[16], during[16];
  for (int i = 0; i < 400; ++i) {
    std::snprintf(date, sizeof date, "2024-%02d-%02d", i % 2 == 0 ? 2 : 3,
                  i % 2 == 0 ? 24 + below(6) : 1 + below(12));
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", below(24), below(60), below(60));
    std::snprintf(during, sizeof during, "%02d:%02d:%02d", below(2), below(60), below(60));
    const int vers[] = {0, 2, 5, 5};
    records.push_back(
        StatRecord(1 + below(5), agents[below(4)], below(5), vers[below(4)], date, time, during));
  }
  return records;
}

// The sqlite3 program's output of `sql` over the file, one string per line.
inline std::vector<std::string> SqliteProgramLines(const std::filesystem::path& file,
                                                   const std::string& sql) {
  const std::string command = "sqlite3 -readonly '" + file.string() + "' \"" + sql + "\"";
  std::vector<std::string> lines;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return lines;
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    lines.push_back(text);
  }
  pclose(out);
  return lines;
}

// The seconds of DuringTime in the sqlite3 program's SQL: 0 for anything
// that is not "hh:nn:ss" with hours below 24.
inline std::string SqliteSeconds() {
  return "(case when trim(DuringTime) glob '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]' and "
         "substr(trim(DuringTime), 1, 2) < '24' then substr(trim(DuringTime), 1, 2) * 3600 + "
         "substr(trim(DuringTime), 4, 2) * 60 + substr(trim(DuringTime), 7, 2) else 0 end)";
}

}  // namespace kelvane::core::test
