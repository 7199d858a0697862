// Writes the home folder that the browser tests serve: the web switched on
// at a port of the system's choice, one box of four channels, four web
// accounts in Users.dat, 45 call records of this month with a recording of
// each (PCM16, A-law, MS ADPCM, GSM in turn) and a GradeDetail.dat. What the
// test must know about it goes to a JSON manifest.
//
//   browser_fixture_home HOME MANIFEST
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <soci/soci.h>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/sound_writer.h"
#include "core/accounts/user_row.h"
#include "core/accounts/users_table.h"
#include "core/config/home_folder.h"
#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"
#include "core/model/call_log_info.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"

namespace {

namespace fs = std::filesystem;
namespace core = kelvane::core;
namespace codec = kelvane::codec;

constexpr int kRecords = 45;
constexpr int kChannels = 4;
constexpr int kSampleRate = 8000;
// Stored hashes name their rounds; few keep the logins quick.
constexpr int kHashIterations = 1000;

// The name goes into the file names and the manifest, and the format selects the encoder.
struct Codec {
  const char* name;
  codec::Format format;
};
constexpr Codec kCodecs[] = {{"pcm16", codec::Format::kPcm16},
                             {"alaw", codec::Format::kAlaw},
                             {"msadpcm", codec::Format::kMsAdpcm},
                             {"gsm", codec::Format::kGsm610}};

// The password is kept as plain text because SaveUser takes it and the manifest passes it on to
// the browser test for logging in.
struct Account {
  const char* name;
  const char* password;
  long long admin;
  const char* view;
  const char* channels;  // SearchRight
  const char* agents;    // SearchRight2
  const char* play;
  const char* del;
};
constexpr Account kAccounts[] = {
    {"admin", "admin-pw", 1, "", "", "", "", ""},
    {"chanuser", "chan-pw", 0, "yes", "1|2", "", "yes", "yes"},
    {"agentuser", "agent-pw", 0, "yes", "", "Alice", "yes", "yes"},
    {"norights", "none-pw", 0, "", "", "", "", ""},
};
constexpr const char* kAgents[] = {"Alice", "Bob", "Carol"};

// One entry of the manifest. The id stays 0 until the database has assigned one, and file starts
// as a bare name and becomes a full path once the record is stored.
struct Recording {
  int id;
  int chan;
  std::string agent;
  std::string codec;
  std::string file;
  std::string seq_id;
  double seconds;
};

// Pads to two digits, 7 to 07, for dates, times and file names. Expects n from 0 to 99.
std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// A tone of `seconds` in `format`, written as the recorder writes it.
bool WriteRecording(const fs::path& file, codec::Format format, int seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kSampleRate));
  // 0.2 radians per sample is about 255 Hz at 8000 samples a second.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.2));
  auto encoder = codec::make_encoder(format);
  // Twice the sample count is what PCM16 fills, and the rest is spare room for the encoder.
  std::vector<std::uint8_t> coded(samples.size() * 2 + 1024);
  const std::size_t bytes = encoder->encode(samples, coded);
  std::unique_ptr<codec::SoundWriter> writer;
  // The number of the format itself serves as the record code.
  if (codec::SoundWriter::create(file.string(), static_cast<int>(format), codec::Container::kWave,
                                 codec::Existing::kReplace, &writer) != codec::WaveError::kOk)
    return false;
  // Only the encoded bytes are written, not the spare room. The file counts as written only when
  // close succeeds as well.
  return writer->append(std::span(coded).first(bytes)) == codec::WaveError::kOk &&
         writer->close() == codec::WaveError::kOk;
}

// The settings that the server reads at start: English texts, the web on a
// port that the system picks.
bool WriteSettings(const fs::path& home) {
  kelvane::platform::IniFile ini(home / core::kSystemFolder / "system.ini");
  // write_string gives a value that is false on success, hence the negations. The first failure
  // skips the remaining settings.
  return !ini.write_string("CommonInfo", "LangName", "English") &&
         !ini.write_string("WebAccessInfo", "RunEnable", "1") &&
         !ini.write_string("WebAccessInfo", "RunPort", "0");
}

// One box of four channels on 127.0.0.1 that never answers: the channel
// table lists its channels, offline.
bool WriteTavoIni(const fs::path& home) {
  std::ofstream out(home / "tavo.ini");
  out << "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n"
         "[Network]\nConnMode=1\nCount=1\nIP1=127.0.0.1\nPort1=9\nBoard1ChanCount="
      << kChannels << "\n";
  // The stream remembers an earlier failure, so this single test also covers a failed open.
  return static_cast<bool>(out);
}

// Stores two grading rows under one session, told apart by Seq. Their numbers agree with each
// other: 18 of 20 is 90 per cent, and 7.5 of 10 is 75.
bool WriteGradeDetail(const fs::path& file, const std::string& seq_id) {
  const std::string_view ddl[] = {
      "create table GradeDetail(SessionID text, InfoType integer, Seq integer, Str1 text, "
      "Str2 text, Int1 integer, Float1 real, Float2 real)"};
  return core::CreateSqliteDatabase(file, ddl, 0644, [&](soci::session& db) {
    db << "insert into GradeDetail values (:s, 1, 1, 'Greeting', 'says the company name', 20, "
          "18, 90)",
        soci::use(seq_id);
    db << "insert into GradeDetail values (:s, 1, 2, 'Tone', 'friendly', 10, 7.5, 75)",
        soci::use(seq_id);
    return true;
  });
}

// Puts the text in quotes and sets a backslash before quotes and backslashes. Control characters
// go through unchanged, so the text must not contain them.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void WriteManifest(const fs::path& file, const std::vector<Recording>& recordings) {
  std::ofstream out(file);
  out << "{\n  \"channels\": " << kChannels << ",\n  \"accounts\": [\n";
  for (std::size_t i = 0; i < std::size(kAccounts); ++i) {
    // JSON allows no comma after the last element, so the last one gets only a line break.
    out << "    {\"name\": " << JsonText(kAccounts[i].name)
        << ", \"password\": " << JsonText(kAccounts[i].password) << "}"
        << (i + 1 < std::size(kAccounts) ? ",\n" : "\n");
  }
  out << "  ],\n  \"records\": [\n";
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const Recording& r = recordings[i];
    out << "    {\"id\": " << r.id << ", \"chan\": " << r.chan
        << ", \"agent\": " << JsonText(r.agent) << ", \"codec\": " << JsonText(r.codec)
        << ", \"file\": " << JsonText(r.file) << ", \"seqid\": " << JsonText(r.seq_id)
        << ", \"seconds\": " << r.seconds << "}" << (i + 1 < recordings.size() ? ",\n" : "\n");
  }
  out << "  ]\n}\n";
}

// Returns the exit code, so that main can report and leave in one statement.
int Fail(const char* what) {
  std::fprintf(stderr, "browser_fixture_home: %s\n", what);
  return 1;
}

}  // namespace

// The order matters: folders and settings come first, then the accounts, then each recording with
// its call record. The grading file needs the first record, and the manifest comes last, so a
// failure in an earlier step leaves no new manifest.
int main(int argc, char* argv[]) {
  if (argc != 3) return Fail("usage: browser_fixture_home HOME MANIFEST");
  // The manifest carries paths below this folder, and they must hold for a reader with another
  // working directory.
  const fs::path home = fs::absolute(argv[1]);
  std::error_code ec;
  fs::create_directories(home / core::kSystemFolder, ec);
  fs::create_directories(home / core::kDataFolder, ec);
  if (ec) return Fail("cannot create the home folder");
  if (!WriteSettings(home)) return Fail("cannot write system.ini");
  if (!WriteTavoIni(home)) return Fail("cannot write tavo.ini");

  kelvane::platform::SecretBox secrets;
  core::CoreState state(home, secrets, kelvane::platform::system_clock());
  state.InitGlobals();
  // Looks the settings up at each call and refers to state, so state has to outlive call_log and
  // users. Declaring it before them ensures that.
  const auto db_info = [&state] { return state.SystemSettings.get()->DBInfo; };
  core::CallLogDb call_log(home, db_info, secrets, {});
  core::UsersTable users(home, db_info, call_log, kHashIterations);
  for (const Account& a : kAccounts) {
    core::UserRow row;
    row.UserName = a.name;
    row.Admin = a.admin;
    row.ViewRight = a.view;
    row.SearchRight = a.channels;
    row.SearchRight2 = a.agents;
    row.PlayRight = a.play;
    row.DelRight = a.del;
    // Any result other than kDone ends the program, since the manifest would list an account that
    // cannot log in.
    if (users.SaveUser(row, a.password) != core::UsersTable::Write::kDone)
      return Fail("cannot store an account in Users.dat");
  }

  // Days inside this month and never after today, away from its first day
  // unless that is today; times of day all differ.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  // tm_year counts from 1900 and tm_mon from 0.
  const std::string month =
      std::to_string(today.tm_year + 1900) + "-" + TwoDigits(today.tm_mon + 1);
  std::vector<Recording> recordings;
  for (int i = 0; i < kRecords; ++i) {
    // Spreads the records over up to five days. On the 20th they fall on the 20th back to the
    // 16th, and on the 4th they fall on the 4th, the 3rd and the 2nd, where max stops them.
    const int day = today.tm_mday == 1 ? 1 : std::max(2, today.tm_mday - i % 5);
    // Codec and channel both follow i modulo 4, so channel 1 has only PCM16 files. Agent and
    // length both follow i modulo 3, so Alice's recordings all last 2 s.
    const Codec& c = kCodecs[i % std::size(kCodecs)];
    const int seconds = 2 + i % 3;
    Recording r{0,
                1 + i % kChannels,
                kAgents[i % std::size(kAgents)],
                c.name,
                "rec" + TwoDigits(i + 1) + "-" + c.name + ".wav",
                "SEQ" + std::to_string(i + 1),
                static_cast<double>(seconds)};
    if (!WriteRecording(home / core::kDataFolder / r.file, c.format, seconds))
      return Fail("cannot write a recording");
    core::ACallLogInfo record;
    record.Chan = r.chan;
    record.AgentName = r.agent;
    record.AgentID = "A" + std::to_string(i % std::size(kAgents) + 1);
    record.LineID = "line " + std::to_string(r.chan);
    record.StartDate = month + "-" + TwoDigits(day);
    // The seconds equal i, which makes each time different as long as there are no more than 60
    // records. Record 44 gets 15:08:44, from 8 + 44 / 6 hours and 308 modulo 60 minutes.
    record.StartTime = TwoDigits(8 + i / 6) + ":" + TwoDigits(i * 7 % 60) + ":" + TwoDigits(i);
    record.DuringTime = "00:00:" + TwoDigits(seconds);
    record.CallerID = std::to_string(5550100 + i);
    // The record holds the bare file name, while the manifest later gets the full path.
    record.WaveFilePath = r.file;
    record.SeqID = r.seq_id;
    if (call_log.InsertCallLog(record) != 0) return Fail("cannot store a call record");
    // The result of InsertCallLog is used only as a status, so the new ID is read back through
    // SeqID, which is different for each record here.
    const auto db = core::OpenSqliteFile(call_log.CallLogDbPath());
    *db << "select ID from CallLogTable where SeqID = :s", soci::use(r.seq_id), soci::into(r.id);
    r.file = (home / core::kDataFolder / r.file).string();
    // r is emptied by the move, so this has to be its last use.
    recordings.push_back(std::move(r));
  }
  // Grades the first recording only, so the others have no rows in this file.
  if (!WriteGradeDetail(home / core::kSystemFolder / "GradeDetail.dat", recordings[0].seq_id))
    return Fail("cannot write GradeDetail.dat");
  WriteManifest(argv[2], recordings);
  return 0;
}
