/*
 * Finds a caller's name in a SQLite phone book held in memory. Lookup stamps the file, reloads the
 * entries when the stamp has changed, and then scans them in UUID order. mutex_ guards the
 * entries, the stamp and the loaded flag, so Reload must run with it held.
 */
#include "core/phone_book.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <sys/stat.h>

#include "core/time_texts.h"

namespace kelvane::core {
namespace {

void StatFile(const std::filesystem::path& file, bool* exists, long long* mtime_ns, long long* size,
              unsigned long long* inode) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    *exists = false;
    return;
  }
  *exists = true;
  *mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  *size = static_cast<long long>(st.st_size);
  if (inode) *inode = st.st_ino;
}

}  // namespace

PhoneBookCache::PhoneBookCache(std::filesystem::path file) : file_(std::move(file)) {}

PhoneBookCache::Stamp PhoneBookCache::CurrentStamp() const {
  Stamp s;
  // The inode shows a file replaced by another of the same size and time.
  StatFile(file_, &s.exists, &s.mtime_ns, &s.size, &s.inode);
  if (!s.exists) return Stamp{};
  bool wal = false;
  std::filesystem::path wal_file = file_;
  // In WAL mode a commit can change only this side file, so the main file's stamp alone would miss
  // it.
  wal_file += "-wal";
  StatFile(wal_file, &wal, &s.wal_mtime_ns, &s.wal_size, nullptr);
  return s;
}

void PhoneBookCache::Reload() {
  entries_.clear();
  try {
    // Read only: looking a name up never creates or changes the file.
    soci::session db(*soci::factory_sqlite3(),
                     "db=\"" + file_.string() + "\" readonly=1 timeout=2");
    soci::rowset<soci::row> rows =
        db.prepare << "select PersonName, PhoneNum1, PhoneNum2 from PhoneBookTable order by UUID";
    for (const soci::row& row : rows) {
      auto text = [&row](std::size_t i) {
        // SOCI throws when a null is read as a string.
        return row.get_indicator(i) == soci::i_null ? std::string() : row.get<std::string>(i);
      };
      entries_.push_back(Entry{text(0), text(1), text(2)});
    }
  } catch (const std::exception&) {
    // Drops the rows read before the error.
    entries_.clear();
  }
}

std::string PhoneBookCache::Lookup(std::string_view number) {
  const std::string_view wanted = TrimText(number);
  if (wanted.empty()) return {};
  std::lock_guard lock(mutex_);
  // Taken before Reload: a write during the reading makes the next stamp differ and forces another
  // load.
  const Stamp now = CurrentStamp();
  if (!now.exists) {
    entries_.clear();
    stamp_ = now;
    loaded_ = false;
    return {};
  }
  if (!loaded_ || !(now == stamp_)) {
    Reload();
    stamp_ = now;
    loaded_ = true;
  }
  for (const Entry& e : entries_) {
    // A stored 5551234 matches 05551234. An empty stored number would match any caller, hence the
    // checks.
    if ((!e.num1.empty() && wanted.find(e.num1) != std::string_view::npos) ||
        (!e.num2.empty() && wanted.find(e.num2) != std::string_view::npos)) {
      return e.name;
    }
  }
  return {};
}

std::string LookupCallerName(bool phone_book_enabled, PhoneBookCache& book,
                             std::string_view number) {
  if (!phone_book_enabled) return {};
  return book.Lookup(number);
}

}  // namespace kelvane::core
