#include "core/db/call_log_schema.h"

namespace kelvane::core {

std::vector<std::string> CallLogTableDdl(SqlDialect dialect) {
  using Kind = SqlDialect::Kind;
  // Text columns: names compare without case, as they did in the old files;
  // notes hold far more than the 500 characters a user may type.
  std::string key, text, name, note, path, integer, real, tail;
  switch (dialect.kind()) {
    case Kind::SQLite:
      key = "ID integer primary key autoincrement";
      text = path = note = "text";
      name = "text collate nocase";
      integer = "integer";
      real = "real";
      break;
    case Kind::MySql:
      key = "ID int not null auto_increment primary key";
      text = name = path = "varchar(255)";
      note = "text";
      integer = "int";
      real = "double";
      tail = " character set utf8mb4";
      break;
    case Kind::SqlServer:
      key = "ID int identity(1,1) primary key";
      text = name = path = "nvarchar(255)";
      note = "nvarchar(4000)";
      integer = "int";
      real = "float";
      break;
    case Kind::Oracle:
      key = "ID number(10) generated always as identity primary key";
      text = name = path = "nvarchar2(255)";
      note = "nvarchar2(2000)";
      integer = "number(10)";
      real = "binary_double";
      break;
    case Kind::PostgreSql:
      key = "ID serial primary key";
      text = name = path = "varchar(255)";
      note = "text";
      integer = "integer";
      real = "double precision";
      break;
  }
  std::vector<std::string> ddl;
  ddl.push_back("create table CallLogTable (" + key + ", LineID " + name + ", Chan " + integer +
                ", AgentID " + name + ", AgentName " + name + ", StartDate " + text +
                ", StartTime " + text + ", DuringTime " + text + ", CallerID " + text + ", DTMF " +
                text + ", WaveFilePath " + path + ", CNote " + note + ", CallType " + integer +
                ", Rings " + integer + ", VIFlag " + integer + ", BackUpFlag " + integer +
                ", SeqID " + text + ", VerID " + integer + ", RingSecs " + integer +
                ", TestScore " + real + ", MaxScore " + integer + ", TestGrade " + real + ")" +
                tail);
  ddl.push_back("create index CallLogStart on CallLogTable (StartDate, StartTime)");
  if (dialect.kind() == Kind::SQLite || dialect.kind() == Kind::PostgreSql ||
      dialect.kind() == Kind::Oracle) {
    ddl.push_back("create index CallLogStartJoined on CallLogTable (" + dialect.StartDateTime() +
                  ")");
  }
  ddl.push_back("create index CallLogSeqID on CallLogTable (SeqID)");
  ddl.push_back("create index CallLogWavePath on CallLogTable (WaveFilePath)");
  return ddl;
}

}  // namespace kelvane::core
