/*
 * Opens, creates and compacts SQLite files through SOCI. The public functions first reject paths
 * that the connection string cannot carry, then connect inside a try block, so database exceptions
 * come back as a null or false result with the text in `error`. Creation works on a temporary file
 * in the target's folder: tables and `fill` are committed, the session closes, and only then does
 * the file get its real name.
 */
#include "core/db/sqlite_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace kelvane::core {
namespace {

// Callers may pass a null `error` when they do not need the reason.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// SOCI's connection string cannot carry a double quote inside a value.
bool UsablePath(const std::filesystem::path& file, std::string* error) {
  if (file.empty() || file.string().find('"') != std::string::npos) {
    SetError(error, "unusable database path: " + file.string());
    return false;
  }
  return true;
}

// Throws when the database cannot be opened, so call it inside a try block. The quotes around the
// path keep spaces in it from ending the value.
std::unique_ptr<soci::session> Connect(const std::filesystem::path& file, int busy_seconds,
                                       bool read_only) {
  std::string params = "db=\"" + file.string() + "\" timeout=" + std::to_string(busy_seconds);
  if (read_only) params += " readonly=1";
  return std::make_unique<soci::session>(*soci::factory_sqlite3(), params);
}

// Results are ignored because some of these files normally do not exist.
void RemoveWithSidecars(const std::filesystem::path& file) {
  ::unlink(file.c_str());
  ::unlink((file.string() + "-wal").c_str());
  ::unlink((file.string() + "-shm").c_str());
  ::unlink((file.string() + "-journal").c_str());
}

}  // namespace

std::unique_ptr<soci::session> OpenSqliteFile(const std::filesystem::path& file, std::string* error,
                                              bool read_only) {
  if (!UsablePath(file, error)) return nullptr;
  std::error_code ec;
  // A read-write SQLite open would create a missing file, so its presence is checked first.
  if (!std::filesystem::is_regular_file(file, ec)) {
    SetError(error, "database file not found: " + file.string());
    return nullptr;
  }
  try {
    auto db = Connect(file, kSqliteBusyTimeoutSeconds, read_only);
    if (!read_only) {
      std::string journal;
      *db << "pragma journal_mode=wal", soci::into(journal);
    }
    return db;
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return nullptr;
  }
}

bool CreateSqliteDatabase(const std::filesystem::path& file, std::span<const std::string_view> ddl,
                          unsigned mode, const std::function<bool(soci::session&)>& fill,
                          std::string* error) {
  if (!UsablePath(file, error)) return false;
  std::error_code ec;
  // symlink_status does not follow links, so even a link with a missing target counts as existing.
  if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    SetError(error, "file exists: " + file.string());
    return false;
  }
  std::filesystem::path folder = file.parent_path();
  // A bare file name has no parent path. The temporary file must share the target's folder because
  // a rename cannot cross file systems.
  if (folder.empty()) folder = ".";
  const std::string name = std::string(".").append(file.filename().string()).append(".XXXXXX");
  std::string pattern = (folder / name).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    SetError(error, "cannot create a file in " + folder.string() + ": " + std::strerror(errno));
    return false;
  }
  const std::filesystem::path temp = pattern;
  // mkstemp creates the file with mode 0600; fchmod sets the exact mode, unaffected by the umask.
  const bool mode_set = ::fchmod(fd, mode & 07777) == 0;
  ::close(fd);
  bool built = false;
  if (!mode_set) {
    SetError(error, std::string("cannot set the file mode: ") + std::strerror(errno));
  } else {
    try {
      // SQLite accepts the empty file from mkstemp as an empty database. The journal mode is set
      // before the transaction because it cannot change to WAL inside one.
      auto db = Connect(temp, kSqliteBusyTimeoutSeconds, false);
      std::string journal;
      *db << "pragma journal_mode=wal", soci::into(journal);
      soci::transaction tr(*db);
      for (std::string_view statement : ddl)
        *db << std::string(statement);
      // Without a commit, the transaction rolls back when it goes out of scope, whether `fill`
      // returned false or a statement threw.
      if (!fill || fill(*db)) {
        tr.commit();
        built = true;
      } else {
        SetError(error, "nothing to write");
      }
    } catch (const std::exception& e) {
      SetError(error, e.what());
    }
  }
  // The session is closed here, so the file stands complete on its own.
  bool placed = false;
  if (built) {
    // If another process created `file` in the meantime, this step fails instead of overwriting
    // it.
    if (const std::error_code ec = platform::rename_no_replace(temp, file); !ec) {
      placed = true;
    } else {
      SetError(error, "cannot place " + file.string() + ": " + ec.message());
    }
  }
  // Runs after success and failure alike, so no temporary name remains.
  RemoveWithSidecars(temp);
  return placed;
}

bool CompactSqliteDatabase(const std::filesystem::path& file, std::string* error) {
  if (!UsablePath(file, error)) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    SetError(error, "database file not found: " + file.string());
    return false;
  }
  try {
    // No waiting: exclusive locking fails at once while any other
    // connection has the file open, and then nothing is changed.
    auto db = Connect(file, 0, false);
    // VACUUM cannot run inside a transaction, so none is opened here. The exclusive lock ends with
    // the session.
    std::string locking;
    *db << "pragma locking_mode=exclusive", soci::into(locking);
    *db << "vacuum";
    return true;
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return false;
  }
}

}  // namespace kelvane::core
