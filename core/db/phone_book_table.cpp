/*
 * Searches, adds, changes and deletes contacts in the phone book's SQLite file. A search opens the
 * file read-only and assembles its where clause from the criteria that are set. Changes run inside
 * InTransaction, so each call takes effect as a whole or not at all. The loops reuse one prepared
 * statement: SOCI holds references to the bound variables, so assigning them before an execute
 * supplies the next row's values.
 */
#include "core/db/phone_book_table.h"

#include <array>
#include <exception>
#include <string_view>

#include <soci/soci.h>

#include "core/db/call_log_rows.h"
#include "core/db/small_databases.h"
#include "core/db/sql_dialect.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {
namespace {

// How many rows pass between two progress reports of a bulk insert.
constexpr std::size_t kProgressEvery = 500;

Contact ContactFromRow(const soci::row& row) {
  return Contact{RowInteger(row, "UUID"), RowText(row, "PersonName"), RowText(row, "PhoneNum1"),
                 RowText(row, "PhoneNum2"), RowText(row, "Comment")};
}

// Runs `write` in one immediate transaction; rolled back unless it returns true.
template <class Write>
bool InTransaction(soci::session& db, Write&& write) {
  try {
    // Takes SQLite's write lock at once, so a file that another writer holds is refused here,
    // before write has run and with nothing to undo.
    db << "begin immediate";
  } catch (const std::exception&) {
    return false;
  }
  try {
    const bool done = write();
    db << (done ? "commit" : "rollback");
    return done;
  } catch (const std::exception&) {
    // SQLite may have ended the transaction by itself after the error; the rollback then throws,
    // and the result is false either way.
    try {
      db << "rollback";
    } catch (const std::exception&) {
    }
    return false;
  }
}

}  // namespace

std::optional<std::vector<Contact>> SearchContacts(const std::filesystem::path& file,
                                                   const ContactSearch& search) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  const SqlDialect dialect(SqlDialect::Kind::SQLite);
  // The bound values live until the statement has run.
  std::array<std::string, 3> patterns;
  std::string sql = "select * from PhoneBookTable";
  // The first condition is joined with where, each later one with and; with no criteria the
  // statement selects every contact.
  std::string_view joiner = " where ";
  try {
    soci::row row;
    soci::statement st(*db);
    st.exchange(soci::into(row));
    const auto add = [&](const std::string& condition) {
      sql.append(joiner).append(condition);
      joiner = " and ";
    };
    if (search.NameContains) {
      patterns[0] = dialect.ContainsPattern(*search.NameContains);
      add(SqlDialect::ContainsCondition("PersonName", "name"));
      st.exchange(soci::use(patterns[0]));
    }
    if (search.NumberContains) {
      patterns[1] = dialect.ContainsPattern(*search.NumberContains);
      add("(" + SqlDialect::ContainsCondition("PhoneNum1", "num1") + " or " +
          SqlDialect::ContainsCondition("PhoneNum2", "num2") + ")");
      // Values are bound by position, so the order of the exchange calls must follow that of the
      // placeholders; this condition has two, and the same pattern fills both.
      st.exchange(soci::use(patterns[1]));
      st.exchange(soci::use(patterns[1]));
    }
    if (search.CommentContains) {
      if (search.CommentContains->empty()) {
        // An empty text asks for contacts that have a comment at all; rows with a null Comment
        // fail this test too.
        add("Comment <> ''");
      } else {
        patterns[2] = dialect.ContainsPattern(*search.CommentContains);
        add(SqlDialect::ContainsCondition("Comment", "comment"));
        st.exchange(soci::use(patterns[2]));
      }
    }
    sql += " order by PersonName asc, PhoneNum1 asc, PhoneNum2 asc";
    st.alloc();
    st.prepare(sql);
    st.define_and_bind();
    std::vector<Contact> contacts;
    // execute(true) already fetches the first row, hence the do loop; with no match it returns
    // false and the list comes back empty, not null.
    if (st.execute(true)) {
      do {
        contacts.push_back(ContactFromRow(row));
      } while (st.fetch());
    }
    return contacts;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool InsertContact(const std::filesystem::path& file, const Contact& contact) {
  return InsertContacts(file, std::span(&contact, 1));
}

bool UpdateContact(const std::filesystem::path& file, const Contact& contact) {
  const auto db = OpenSqliteFile(file);
  if (!db) return false;
  return InTransaction(*db, [&] {
    soci::statement st =
        (db->prepare << "update PhoneBookTable set PersonName = :name, PhoneNum1 = :num1, "
                        "PhoneNum2 = :num2, Comment = :comment where UUID = :id",
         soci::use(contact.PersonName), soci::use(contact.PhoneNum1), soci::use(contact.PhoneNum2),
         soci::use(contact.Comment), soci::use(contact.UUID));
    st.execute(true);
    // A row deleted meanwhile was not written.
    return st.get_affected_rows() == 1;
  });
}

std::optional<int> DeleteContacts(const std::filesystem::path& file,
                                  std::span<const long long> uuids) {
  const auto db = OpenSqliteFile(file);
  if (!db) return std::nullopt;
  int deleted = 0;
  const bool done = InTransaction(*db, [&] {
    long long id = 0;
    soci::statement st =
        (db->prepare << "delete from PhoneBookTable where UUID = :id", soci::use(id));
    for (const long long each : uuids) {
      id = each;
      st.execute(true);
      // An unknown or repeated UUID affects no row: 4, 4, 9 with only 4 in the table counts 1.
      deleted += static_cast<int>(st.get_affected_rows());
    }
    return true;
  });
  // The count is dropped on failure because the deletions were not committed.
  if (!done) return std::nullopt;
  return deleted;
}

bool InsertContacts(const std::filesystem::path& file, std::span<const Contact> contacts,
                    const std::function<void(std::size_t stored)>& progress) {
  if (!EnsurePhoneBookDatabase(file)) return false;
  const auto db = OpenSqliteFile(file);
  if (!db) return false;
  return InTransaction(*db, [&] {
    Contact c;
    soci::statement st =
        (db->prepare << "insert into PhoneBookTable (PersonName, PhoneNum1, PhoneNum2, Comment) "
                        "values (:name, :num1, :num2, :comment)",
         soci::use(c.PersonName), soci::use(c.PhoneNum1), soci::use(c.PhoneNum2),
         soci::use(c.Comment));
    std::size_t stored = 0;
    for (const Contact& each : contacts) {
      c = each;
      st.execute(true);
      // With 1200 contacts progress receives 500, 1000 and, after the loop, 1200; with 1000
      // contacts it receives 1000 twice. The reported rows are not yet committed, and a later
      // error still rolls them back.
      if (++stored % kProgressEvery == 0 && progress) progress(stored);
    }
    if (progress) progress(stored);
    return true;
  });
}

}  // namespace kelvane::core
