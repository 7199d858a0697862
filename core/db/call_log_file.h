#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "core/model/call_log_info.h"

namespace soci {
class session;
}

namespace kelvane::core {

// Call records in a CallLogTable file (CallLog.dat, backup and export
// targets). Each operation points its connection at the file named in the
// call; a connection is kept while the same file stays in place. Results are
// 0 done, -1 not; `error`, when given, receives the driver's text. A missing
// file is created (with its table) only by the insert and the upsert; the
// other operations do nothing on it and give -1. Safe to use from several
// threads.
class CallLogFiles {
 public:
  CallLogFiles();
  ~CallLogFiles();
  CallLogFiles(const CallLogFiles&) = delete;
  CallLogFiles& operator=(const CallLogFiles&) = delete;

  int InsertCallLogAccess(const ACallLogInfo& record, const std::filesystem::path& file,
                          std::string* error = nullptr);
  // As InsertCallLogAccess, but done without a new row when a row with the
  // record's SeqID is there already.
  int InsertCallLogOnceAccess(const ACallLogInfo& record, const std::filesystem::path& file,
                              std::string* error = nullptr);
  // The records in one transaction, all or none.
  int InsertCallLogsAccess(std::span<const ACallLogInfo> records,
                           const std::filesystem::path& file);
  // The records that are not in the file yet (InsertNewCallLogRows), in one
  // transaction: how many were stored, or -1 (none then).
  long long InsertNewCallLogsAccess(std::span<const ACallLogInfo> records,
                                    const std::filesystem::path& file);
  // Updates the rows with the record's WaveFilePath (14 columns: Rings, VerID,
  // RingSecs and the grading keep their stored values) or inserts a new row.
  int SaveCallLogUpsert(const ACallLogInfo& record, const std::filesystem::path& file,
                        std::string* error = nullptr);
  // The same for each record in turn, in one transaction, all or none.
  int SaveCallLogsUpsert(std::span<const ACallLogInfo> records, const std::filesystem::path& file,
                         std::string* error = nullptr);
  int DeleteCallLogAccess(int id, const std::filesystem::path& file);
  int UpdateNoteByIdAccess(int id, std::string_view note, const std::filesystem::path& file);
  int UpdateNoteBySeqIdAccess(std::string_view seq_id, std::string_view note,
                              const std::filesystem::path& file);
  int SetCallLogFlagAccess(bool all_rows, int id, bool backup_flag,
                           const std::filesystem::path& file, int value);
  // Rows, leaving out CallType 2 unless `include_missed` and BackUpFlag 1
  // unless `include_backed_up`; -1 when the file is missing or unreadable.
  int CountCallLogsAccess(const std::filesystem::path& file, bool include_missed,
                          bool include_backed_up);

  // Drops the kept connections (before the file is compacted, moved or
  // deleted).
  void Close();

 private:
  struct Connection;
  using RowInsert = void (*)(soci::session&, const ACallLogInfo&);
  // One record through the insert connection, by `insert`.
  int InsertOne(const ACallLogInfo& record, const std::filesystem::path& file, std::string* error,
                RowInsert insert);
  soci::session* Point(Connection& conn, const std::filesystem::path& file, bool create,
                       std::string* error);

  std::mutex mutex_;
  std::unique_ptr<Connection> insert_conn_;  // inserts only
  std::unique_ptr<Connection> conn_;         // everything else
};

// The statements shared by the file and the server connections, every value
// bound. They throw the driver's error.
namespace call_log_sql {
void DeleteById(soci::session& db, int id);
void UpdateNoteById(soci::session& db, int id, const std::string& note);
void UpdateNoteBySeqId(soci::session& db, const std::string& seq_id, const std::string& note);
void SetFlag(soci::session& db, bool all_rows, int id, bool backup_flag, int value);
int Count(soci::session& db, bool include_missed, bool include_backed_up);
}  // namespace call_log_sql

}  // namespace kelvane::core
