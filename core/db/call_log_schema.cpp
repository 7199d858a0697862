/*
 * Builds the statements that create CallLogTable and its indexes, taking column types and table
 * options from the dialect. The table comes first because the indexes need it, so the statements
 * must run in the order returned.
 */
#include "core/db/call_log_schema.h"

namespace kelvane::core {

std::vector<std::string> CallLogTableDdl(SqlDialect dialect) {
  using Kind = SqlDialect::Kind;
  // Text columns: names compare without case, as they did in the old files;
  // notes hold far more than the 500 characters a user may type.
  const SqlDialect::ColumnTypes t = dialect.Types();
  const std::string &key = t.key, &text = t.text, &name = t.name, &note = t.note, &path = t.text,
                    &integer = t.integer, &real = t.real, &tail = t.table_options;
  std::vector<std::string> ddl;
  // The column names must match those that call_log_rows.cpp inserts and reads.
  ddl.push_back("create table CallLogTable (" + key + ", LineID " + name + ", Chan " + integer +
                ", AgentID " + name + ", AgentName " + name + ", StartDate " + text +
                ", StartTime " + text + ", DuringTime " + text + ", CallerID " + text + ", DTMF " +
                text + ", WaveFilePath " + path + ", CNote " + note + ", CallType " + integer +
                ", Rings " + integer + ", VIFlag " + integer + ", BackUpFlag " + integer +
                ", SeqID " + text + ", VerID " + integer + ", RingSecs " + integer +
                ", TestScore " + real + ", MaxScore " + integer + ", TestGrade " + real + ")" +
                tail);
  ddl.push_back("create index CallLogStart on CallLogTable (StartDate, StartTime)");
  // These three get five statements, the others four. A query gains from this index only if it
  // uses the same StartDateTime() expression.
  if (dialect.kind() == Kind::SQLite || dialect.kind() == Kind::PostgreSql ||
      dialect.kind() == Kind::Oracle) {
    ddl.push_back("create index CallLogStartJoined on CallLogTable (" + dialect.StartDateTime() +
                  ")");
  }
  // Serves the SeqID lookups of InsertCallLogRowOnce and UpdateNoteBySeqId; the next index serves
  // UpsertRow's search by WaveFilePath.
  ddl.push_back("create index CallLogSeqID on CallLogTable (SeqID)");
  ddl.push_back("create index CallLogWavePath on CallLogTable (WaveFilePath)");
  return ddl;
}

}  // namespace kelvane::core
