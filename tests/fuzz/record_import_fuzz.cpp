// A call-record file from elsewhere (an SQLite file) through the import's
// row reader into the embedded call-record database of a home folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <soci/soci.h>

#include "core/backup/record_import.h"
#include "core/db/call_log_db.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvane;

struct ImportHome {
  ImportHome()
      : home(fuzz::ScratchFolder("kelvane-import-fuzz")),
        secrets(home / "secret.key"),
        state(home, secrets, clock),
        db(home, [] { return core::DbSettings{}; }, secrets, {}),
        env{state, db, clock} {
    state.InitGlobals();
  }

  // Keeps the database small: what one input imported goes again.
  void Empty() {
    std::lock_guard lock(db.CallLogDbLock);
    if (db.ConnectCallLogDB() == 0) db.Connection() << "delete from CallLogTable";
  }

  fs::path home;
  platform::ManualClock clock;
  platform::SecretBox secrets;
  core::CoreState state;
  core::CallLogDb db;
  core::records::RecordActionEnv env;
};

ImportHome& Home() {
  // Made once; its files go at exit.
  static ImportHome* const home = [] {
    auto* made = new ImportHome();
    std::atexit([] { fs::remove_all(Home().home); });
    return made;
  }();
  return *home;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ImportHome& home = Home();
  const fs::path file = home.home / "import.dat";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  using Result = core::backup::ImportOutcome::Result;
  const auto outcome = core::backup::ImportRecordsFrom(home.env, file);
  // A file is read whole before the first insert: it goes in whole or not at all.
  if (outcome.result == Result::kUnreadable && outcome.imported != 0) __builtin_trap();
  if (outcome.result == Result::kInsertFailed) __builtin_trap();
  if (outcome.result == Result::kDone && outcome.imported > 0) home.Empty();
  for (const char* left : {"import.dat", "import.dat-journal", "import.dat-wal", "import.dat-shm"})
    fs::remove(home.home / left);
  return 0;
}
