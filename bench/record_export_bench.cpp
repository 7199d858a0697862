// Export of found records: 100,000 records (or the counts given as
// arguments) written by the search page's export to a CSV file (all sixteen
// call columns) and to a call-record database file. Prints seconds and
// records per second; the files are made in a temporary folder and removed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/message_texts.h"
#include "core/db/call_log_db.h"
#include "core/records/record_export.h"
#include "core/state/core_state.h"
#include "core/views/call_cell_text.h"
#include "platform/clock.h"
#include "platform/secrets.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvane::core;
using namespace kelvane::core::records;

// Every field comes from the index alone, so two runs export identical rows. Index 0 becomes ID 1
// on channel 1, and index 64 is back on channel 1 with ID 65.
std::vector<ACallLogInfo> MakeRecords(long long count) {
  std::vector<ACallLogInfo> records(static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) {
    ACallLogInfo& r = records[static_cast<std::size_t>(i)];
    r.ID = static_cast<int>(i + 1);
    r.Chan = static_cast<int>(i % 64 + 1);
    r.LineID = "Line " + std::to_string(r.Chan);
    r.AgentID = "A" + std::to_string(i % 40);
    r.AgentName = "Agent " + std::to_string(i % 40);
    // Days run from 10 to 29, so the text has two digits and is a real day of May without padding.
    r.StartDate = "2026-05-" + std::to_string(10 + i % 20);
    r.StartTime = "12:34:56";
    r.DuringTime = "00:02:15";
    // Adding 100000000 keeps nine digits after the prefix, so the numbers have one length: index 5
    // gives 13100000005.
    r.CallerID = "13" + std::to_string(100000000 + i);
    r.DTMF = "12#";
    r.WaveFilePath = "20260510/" + std::to_string(r.Chan) + "_" + std::to_string(i) + "_I.wav";
    r.CallType = static_cast<int>(i % 3);
    r.CNote = "note " + std::to_string(i);
    r.SeqID = std::to_string(i);
  }
  return records;
}

void Run(RecordActionEnv& env, const std::vector<ACallLogInfo>& records, const fs::path& file,
         const CallTextColumns& columns) {
  // Only the export lies between the two clock readings; making the records and reading the file
  // size stay outside.
  const auto start = std::chrono::steady_clock::now();
  const ExportOutcome out = ExportRecords(env, records, file, columns);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // With the error code, a file that was not written prints as 0.0 MB instead of throwing, so a
  // failed export still gets its line.
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // The extension begins with its dot, and the + 1 skips it: ".csv" prints as "csv".
  std::printf("%-4s %8zu records: %s in %7.3f s, %9.0f records/s, %6.1f MB\n",
              file.extension().c_str() + 1, records.size(), out.done ? "done" : "FAILED", seconds,
              static_cast<double>(records.size()) / seconds, ec ? 0.0 : size / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> counts;
  for (int i = 1; i < argc; ++i)
    counts.push_back(std::atoll(argv[i]));
  if (counts.empty()) counts = {100000};

  std::string pattern = (fs::temp_directory_path() / "kelvane-export-bench-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so it needs a writable buffer,
  // and home may be built only afterwards.
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path home = pattern;
  kelvane::platform::ManualClock clock;
  kelvane::platform::SecretBox secrets(home / "secret.key");
  CoreState state(home, secrets, clock);
  state.InitGlobals();
  CallLogDb db(
      home, [] { return DbSettings{}; }, secrets, nullptr);
  RecordActionEnv env{state, db, clock};

  const auto texts = state.Texts.get();
  CallTextColumns columns;
  for (int id = 0; id < 16; ++id) {
    columns.ids.push_back(id);
    columns.names.push_back("Column " + std::to_string(id));
  }
  columns.cell_text = [texts](int id, const ACallLogInfo& r) {
    return CallCellText(id, r, *texts);
  };

  // The records are built once per count, and both formats get the same ones, so their two lines
  // compare directly.
  for (long long count : counts) {
    const auto records = MakeRecords(count);
    Run(env, records, home / "Call Log.csv", columns);
    Run(env, records, home / "Call Log.dat", columns);
  }
  fs::remove_all(home);
  return 0;
}
