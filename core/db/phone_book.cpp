#include "core/db/phone_book.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <sys/stat.h>

#include "core/config/time_texts.h"

namespace kelvane::core {

PhoneBookCache::PhoneBookCache(std::filesystem::path file) : file_(std::move(file)) {}

PhoneBookCache::~PhoneBookCache() = default;

void PhoneBookCache::Refresh() {
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) {
    db_.reset();
    entries_.clear();
    data_version_ = -1;
    return;
  }
  try {
    if (!db_ || inode_ != st.st_ino) {
      // Read only: looking a name up never creates or changes the file.
      db_ = std::make_unique<soci::session>(*soci::factory_sqlite3(),
                                            "db=\"" + file_.string() + "\" readonly=1 timeout=2");
      inode_ = st.st_ino;
      data_version_ = -1;
    }
    // Taken before the rows: a commit in between only costs one more reload.
    long long version = 0;
    *db_ << "pragma data_version", soci::into(version);
    if (version != data_version_ && Reload()) data_version_ = version;
  } catch (const std::exception&) {
    // A file that is not a phone book, or one being replaced: keep what was
    // read last and open it again at the next lookup.
    db_.reset();
  }
}

bool PhoneBookCache::Reload() {
  std::vector<Entry> entries;
  try {
    soci::rowset<soci::row> rows =
        db_->prepare << "select PersonName, PhoneNum1, PhoneNum2 from PhoneBookTable order by UUID";
    for (const soci::row& row : rows) {
      auto text = [&row](std::size_t i) {
        return row.get_indicator(i) == soci::i_null ? std::string() : row.get<std::string>(i);
      };
      entries.push_back(Entry{text(0), text(1), text(2)});
    }
  } catch (const std::exception&) {
    // A writer may hold the file for a moment: keep what was read last and
    // try again at the next lookup.
    return false;
  }
  entries_ = std::move(entries);
  return true;
}

std::string PhoneBookCache::Lookup(std::string_view number) {
  const std::string_view wanted = TrimText(number);
  if (wanted.empty()) return {};
  std::lock_guard lock(mutex_);
  Refresh();
  for (const Entry& e : entries_) {
    if ((!e.num1.empty() && wanted.find(e.num1) != std::string_view::npos) ||
        (!e.num2.empty() && wanted.find(e.num2) != std::string_view::npos)) {
      return e.name;
    }
  }
  return {};
}

PhoneBookMatcher PhoneBookCache::Matcher() {
  std::lock_guard lock(mutex_);
  Refresh();
  return PhoneBookMatcher(entries_);
}

std::string LookupCallerName(bool phone_book_enabled, PhoneBookCache& book,
                             std::string_view number) {
  if (!phone_book_enabled) return {};
  return book.Lookup(number);
}

}  // namespace kelvane::core
