// Raw HTTP requests to Sorvic's web server on 127.0.0.1: httplib's request
// parser, then the project's own code (query, form and cookie splitting,
// byte ranges, the login, the cross-site check, the dispatcher) and the real
// handlers over a small home folder: six call records with recordings, a
// GradeDetail.dat and two accounts. The first byte picks whether the request
// carries the session cookies of a logged-in administrator, of a user with
// the rights to two channels, or none; the rest is the request as sent.
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <soci/soci.h>
#include <sys/socket.h>
#include <unistd.h>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/sound_writer.h"
#include "core/accounts/user_row.h"
#include "core/accounts/users_table.h"
#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"
#include "core/model/call_log_info.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "fake_device.h"
#include "fake_live_control.h"
#include "fake_message_link.h"
#include "fake_sound_player.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "scratch_folder.h"
#include "web/session_table.h"
#include "web/web_access.h"
#include "web/web_live.h"
#include "web/web_login.h"
#include "web/web_records.h"

namespace {

namespace fs = std::filesystem;
namespace core = kelvane::core;
namespace web = kelvane::web;
namespace platform = kelvane::platform;

// Stored hashes name their rounds: one keeps every login of the fuzzer quick.
constexpr int kFuzzHashIterations = 1;
constexpr int kChannels = 4;

struct FuzzAccount {
  const char* name;
  const char* password;
  long long admin;
  const char* channels;  // SearchRight
};
constexpr std::array<FuzzAccount, 2> kFuzzAccounts = {
    FuzzAccount{"admin", "admin-pw", 1, ""},
    FuzzAccount{"chanuser", "chan-pw", 0, "1|2"},
};

// 2026-03-10 12:00:00 UTC: the records lie in this month and the last week.
constexpr std::chrono::seconds kWallStart{1'773'144'000};

// The records, each with a recording of its own codec but the last, whose
// recording is missing.
struct FixtureRecord {
  int chan;
  const char* date;
  const char* time;
  const char* agent;
  kelvane::codec::Format format;
};
using kelvane::codec::Format;
constexpr std::array<FixtureRecord, 6> kFixtureRecords = {{
    {1, "2026-03-10", "09:15:00", "Alice", Format::kPcm16},
    {2, "2026-03-09", "10:20:30", "Bob", Format::kAlaw},
    {3, "2026-03-05", "11:00:05", "Carol", Format::kMsAdpcm},
    {4, "2026-03-02", "12:30:00", "Alice", Format::kGsm610},
    {1, "2026-02-27", "08:00:00", "Bob", Format::kPcm16},
    {2, "2026-03-10", "11:59:00", "Carol", Format::kPcm16},
}};
constexpr std::size_t kMissingRecording = kFixtureRecords.size() - 1;

bool WriteRecording(const fs::path& file, kelvane::codec::Format format) {
  std::vector<std::int16_t> samples(8000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.2));
  auto encoder = kelvane::codec::make_encoder(format);
  std::vector<std::uint8_t> coded(samples.size() * 2 + 1024);
  const std::size_t bytes = encoder->encode(samples, coded);
  std::unique_ptr<kelvane::codec::SoundWriter> writer;
  using kelvane::codec::WaveError;
  if (kelvane::codec::SoundWriter::create(
          file.string(), static_cast<int>(format), kelvane::codec::Container::kWave,
          kelvane::codec::Existing::kReplace, &writer) != WaveError::kOk)
    return false;
  return writer->append(std::span(coded).first(bytes)) == WaveError::kOk &&
         writer->close() == WaveError::kOk;
}

// One request's whole exchange over a new connection: what the server
// answered until it closed.
std::string Exchange(int port, std::string_view request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(0x7f000001);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) std::abort();
  // The server may answer and close before it read everything (a body too
  // large): a failed send ends the sending.
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  std::array<char, 16384> buffer;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    reply.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

class WebRig {
 public:
  WebRig()
      : home_(kelvane::fuzz::ScratchFolder("kelvane-web-fuzz")),
        clock_(1000, std::chrono::system_clock::time_point{kWallStart}),
        secrets_((fs::create_directories(home_ / core::kSystemFolder), home_ / "secret.key")),
        state_(home_, secrets_, clock_) {
    fs::create_directories(home_ / core::kDataFolder);
    if (core::CopyMissingResources(KELVANE_RESOURCES_DIR, home_)) std::abort();
    state_.InitGlobals();
    state_.password_hash_iterations = kFuzzHashIterations;
    core::TLanguageFile language;
    if (!language.SetFileName(home_ / core::kLangFolder / "English.ini")) std::abort();
    state_.ChannelTable.ChannelCount = kChannels;
    state_.LoadLanguage(language);

    auto device = std::make_unique<core::testing::FakeDevice>();
    device->channels = kChannels;
    device->board_names = {"127.0.0.1"};
    device->board_channels = {kChannels};
    recorder_ = std::make_unique<core::Recorder>(
        state_, secrets_,
        core::DeviceLibraries{std::move(device), std::make_unique<core::testing::FakeMessageLink>(),
                              std::make_unique<core::testing::FakeLiveControl>(),
                              std::make_unique<core::testing::FakeSoundPlayer>()},
        clock_);
    StoreRecords();
    WriteGradeDetail();

    access_ = std::make_unique<web::WebAccess>(state_, "127.0.0.1");
    login_ = std::make_unique<web::WebLogin>(state_, recorder_->Users(), access_->WebDbLock,
                                             clock_, access_->Dispatcher());
    records_ = std::make_unique<web::WebRecords>(state_, recorder_->CallLog(), access_->WebDbLock,
                                                 clock_, login_->Sessions(), access_->Dispatcher());
    live_ = std::make_unique<web::WebLive>(*recorder_, login_->Users(), access_->WebDbLock, clock_,
                                           login_->Sessions(), access_->Dispatcher());
    for (const FuzzAccount& account : kFuzzAccounts)
      SaveAccount(account);
    access_->SetEnabled(true, 0);
    port_ = access_->Port();
    if (port_ == 0) std::abort();
  }

  void Stop() {
    access_->SetEnabled(false, 0);
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  int Port() const { return port_; }

  // The session cookies of `account`, logged in anew when its session is
  // gone (logged out, or its password changed by an input).
  std::string CookieLine(std::size_t account) {
    std::string& token = tokens_[account];
    const FuzzAccount& a = kFuzzAccounts[account];
    const auto found = login_->Sessions().FindSessionByUser(a.name);
    if (token.empty() || !found || login_->Sessions().Slot(found->Slot).Token != token) {
      token = LogIn(a);
      if (token.empty()) {
        // An input changed the password or used up the failed logins of
        // 127.0.0.1: the account is stored again and the throttle's time
        // passes.
        SaveAccount(a);
        clock_.advance(3 * 3600 * 1000);
        token = LogIn(a);
      }
      if (token.empty()) std::abort();
    }
    return std::string("Cookie: UserName=") + a.name + "; SessionToken=" + token + "\r\n";
  }

  // Puts back the fixture's records and recordings that a deletion took.
  void RestoreRecords() {
    {
      core::CallLogDb& db = recorder_->CallLog();
      std::lock_guard lock(db.CallLogDbLock);
      if (db.ConnectCallLogDB() != 0) std::abort();
      int count = 0;
      db.Connection() << "select count(*) from CallLogTable", soci::into(count);
      if (count == static_cast<int>(kFixtureRecords.size())) return;
      db.Connection() << "delete from CallLogTable";
      db.Connection() << "delete from sqlite_sequence where name = 'CallLogTable'";
    }
    StoreRecords();
  }

 private:
  static std::string FileOf(std::size_t index) { return "r" + std::to_string(index + 1) + ".wav"; }

  static core::ACallLogInfo Record(std::size_t index) {
    const FixtureRecord& r = kFixtureRecords[index];
    core::ACallLogInfo record;
    record.Chan = r.chan;
    record.LineID = "line " + std::to_string(r.chan);
    record.AgentName = r.agent;
    record.AgentID = std::string("A-") + r.agent;
    record.StartDate = r.date;
    record.StartTime = r.time;
    record.DuringTime = "00:00:01";
    record.CallerID = index == kMissingRecording ? "" : "555010" + std::to_string(index + 1);
    record.DTMF = "12#";
    record.WaveFilePath = FileOf(index);
    record.SeqID = "SEQ-" + FileOf(index);
    record.CallType = r.chan % 3;
    record.Rings = r.chan;
    record.VerID = 5;
    return record;
  }

  // The records into the call log, with IDs from 1, and the recordings that
  // are missing.
  void StoreRecords() {
    for (std::size_t i = 0; i < kFixtureRecords.size(); ++i) {
      if (recorder_->CallLog().InsertCallLog(Record(i)) != 0) std::abort();
      const fs::path file = home_ / core::kDataFolder / FileOf(i);
      if (i != kMissingRecording && !fs::exists(file) &&
          !WriteRecording(file, kFixtureRecords[i].format))
        std::abort();
    }
  }

  void WriteGradeDetail() {
    const std::string_view ddl[] = {
        "create table GradeDetail(SessionID text, InfoType integer, Seq integer, Str1 text, "
        "Str2 text, Int1 integer, Float1 real, Float2 real)"};
    const bool made = core::CreateSqliteDatabase(
        home_ / core::kSystemFolder / "GradeDetail.dat", ddl, 0644, [](soci::session& db) {
          db << "insert into GradeDetail values ('SEQ-r1.wav', 1, 1, 'Greeting', 'says the "
                "company name', 20, 18, 90)";
          db << "insert into GradeDetail values ('SEQ-r1.wav', 1, 2, 'Tone', 'friendly', 10, "
                "7.5, 75)";
          return true;
        });
    if (!made) std::abort();
  }

  void SaveAccount(const FuzzAccount& a) {
    core::UserRow row;
    row.UserName = a.name;
    row.Admin = a.admin;
    row.ViewRight = "yes";
    row.SearchRight = a.channels;
    row.PlayRight = "yes";
    row.DelRight = "yes";
    // The recorder's accounts hash with the few rounds set before it was made.
    core::UsersTable& users = recorder_->Users();
    const auto existing = users.FindUserByName(a.name);
    if (existing) row.ID = existing->ID;
    if (users.SaveUser(row, a.password) != core::UsersTable::Write::kDone) std::abort();
  }

  // The session token of a login over HTTP; empty when it was refused.
  std::string LogIn(const FuzzAccount& a) {
    httplib::Client client("127.0.0.1", port_);
    const auto reply =
        client.Post("/logon", std::string("username=") + a.name + "&password=" + a.password,
                    "application/x-www-form-urlencoded");
    if (!reply) return {};
    const std::string prefix = "SessionToken=";
    for (const auto& [name, value] : reply->headers) {
      if (name == "Set-Cookie" && value.starts_with(prefix) &&
          value.find("Max-Age=0") == std::string::npos)
        return value.substr(prefix.size(), value.find(';') - prefix.size());
    }
    return {};
  }

  fs::path home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  core::CoreState state_;
  std::unique_ptr<core::Recorder> recorder_;
  std::unique_ptr<web::WebAccess> access_;
  std::unique_ptr<web::WebLogin> login_;
  std::unique_ptr<web::WebRecords> records_;
  std::unique_ptr<web::WebLive> live_;
  std::array<std::string, kFuzzAccounts.size()> tokens_;
  int port_ = 0;
};

WebRig& Rig() {
  // Made once; the server stops at exit, before the objects it serves go.
  static WebRig* const rig = [] {
    auto* made = new WebRig();
    std::atexit([] { Rig().Stop(); });
    return made;
  }();
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WebRig& rig = Rig();
  if (size == 0) return 0;
  std::string request(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t who = data[0] % (kFuzzAccounts.size() + 1);
  if (who > 0) {
    // The cookies go in as the request's first header.
    const std::size_t line_end = request.find('\n');
    if (line_end != std::string::npos) request.insert(line_end + 1, rig.CookieLine(who - 1));
  }
  const std::string reply = Exchange(rig.Port(), request);
  // A handler that throws ends its request with 500: none may.
  if (reply.starts_with("HTTP/1.1 500")) __builtin_trap();
  rig.RestoreRecords();
  return 0;
}
