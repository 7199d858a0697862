// The recording core on the real device adapter: libtavolink against a
// simulated box on 127.0.0.1, calls stored in a real CallLog.dat.
#include "core/devices/tavolink_device.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <soci/soci.h>

#include "boxsim/simulator.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_db_store.h"
#include "core/db/sqlite_file.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/device_startup.h"
#include "core/engine/engine_context.h"
#include "core/engine/recording_start.h"
#include "core/engine/session_id.h"
#include "core/state/core_state.h"
#include "engine_fixture.h"
#include "one_box_tavo_ini.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "tavolink.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
namespace wire = boxsim::wire;
using namespace std::chrono_literals;
using testing::LocalTime;

// Upper bound for the waits on the box and on the library's events; a wait that runs out returns
// false, so a stuck box fails the test instead of hanging it.
constexpr auto kWait = 5s;
// Turns the box's count of voice records into samples: 50 records are 50 * 160 = 8000 samples, one
// second at the 8000 Hz the recorded file is checked for.
constexpr int kSamplesPerVoiceRecord = 160;

// The database store, noting whether the device library was still running
// when each record came.
class WatchedStore final : public CallLogStore {
 public:
  // Keeps a reference, so the wrapped store has to outlive this one; the fixture declares
  // db_store_ before store_ for that reason.
  explicit WatchedStore(CallLogStore& store) : store_(store) {}
  int Insert(const ACallLogInfo& record) override {
    // Noted before the record is passed on, so the flag shows the library's state at the moment of
    // filing. The count is -1 once the library has been released, hence the test for more than
    // zero.
    library_running_at_insert.push_back(tq_get_ch_num() > 0);
    return store_.Insert(record);
  }
  int UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) override {
    return store_.UpdateNoteBySeqId(seq_id, note);
  }
  std::optional<std::vector<StoredRecordFile>> OldestUnlocked(int n) override {
    return store_.OldestUnlocked(n);
  }
  int Delete(int id) override { return store_.Delete(id); }
  int DeleteBefore(std::string_view date) override { return store_.DeleteBefore(date); }
  bool Compact(const fs::path& file) override { return store_.Compact(file); }

  std::vector<bool> library_running_at_insert;

 private:
  CallLogStore& store_;
};

struct StoredRow {
  int Chan = 0;
  int CallType = call_type::kIncoming;
  std::string DTMF, DuringTime, WaveFilePath, SeqID;
};

// One simulated box of four recording channels named in the home folder's
// "tavo.ini", started through InitDevices; the library's events are taken
// the way the desktop's poll takes them, and the call steps are driven by
// hand as the call state machine would.
class TavolinkDeviceTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, not in the order listed here, so each one
  // may use only those declared above it. The settings lambda reads state_ when the database calls
  // it, so it sees the settings of that moment.
  TavolinkDeviceTest()
      : clock_(1000, LocalTime(2024, 5, 6, 7, 8, 9)),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        db_(
            home_.path(), [this] { return state_.SystemSettings.get()->DBInfo; }, secrets_,
            DbLogSink{}),
        db_store_(db_),
        store_(db_store_),
        ctx_{state_, device_, store_, clock_, [](const fs::path&) {
               // Fixed disk figures keep the outcome independent of the space on the machine
               // running the test.
               return platform::DiskSpace{100000ull << 20, 50000ull << 20};
             }} {}

  // The body runs before any member is destroyed, and sim_, declared last, is destroyed first.
  // Releasing here therefore stops the library while the box still exists. After the shutdown test
  // the library is already down, so release has to bear being called then.
  ~TavolinkDeviceTest() override {
    device_.release();
    device_.release_message_server();
  }

  // The order matters: the endpoint is asked for once the box has started, "tavo.ini" needs that
  // endpoint, and InitDevices needs the written file.
  void SetUp() override {
    ASSERT_FALSE(state_.InitGlobals());
    boxsim::BoxConfig config;
    config.channel_types = {3, 3, 3, 3};
    ASSERT_FALSE(sim_.add_box(config));
    ASSERT_FALSE(sim_.start());
    const platform::Endpoint at = box().control_endpoint();
    home_.Write("tavo.ini", testing::OneBoxTavoIni(at, 4, 30000));
    InitDevices(ctx_, LoadDeviceProperties);
    ASSERT_EQ(state_.ChannelTable.ChannelCount.load(), 4);
  }

  boxsim::Box& box() { return sim_.box(0); }
  // Returns a copy taken now; call it again after a step to see what the step changed. The result
  // is dereferenced unchecked, so c must be an existing channel.
  AChanInfo Ch(int c) { return *state_.CopyChannel(c); }

  // Takes the library's events until one matches; false after kWait.
  bool PumpUntil(const std::function<bool(const tq_event&)>& match) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
      tq_event e{};
      // State is updated before match is asked, so a predicate may look at the channel instead of
      // the event. Events that do not match are used up and cannot be found by a later wait; those
      // behind a match stay queued for the next call.
      while (tq_get_event_async(&e) == 0) {
        if (e.code == TQEV_NETDEV_CONNECTED || e.code == TQEV_NETDEV_DISCCONN)
          SetBoardChannelsConnected(state_, e.channel, e.code == TQEV_NETDEV_CONNECTED);
        if (e.code == TQEV_DTMF)
          state_.UpdateChannel(e.channel, [&e](AChanInfo& ch) { ch.Dialled += char(e.param); });
        if (match(e)) return true;
      }
      // Looked at once the queue is drained, so events already waiting are still examined when the
      // time is up.
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
  }
  bool PumpUntil(int code, int channel) {
    return PumpUntil([=](const tq_event& e) { return e.code == code && e.channel == channel; });
  }

  void LogIn() {
    // Waits on both sides: first the box sees the login, then the library's own event reaches the
    // core. One event for channel 0 is enough, because SetBoardChannelsConnected marks the whole
    // board.
    ASSERT_TRUE(box().wait_logged_in(true, kWait));
    ASSERT_TRUE(PumpUntil(TQEV_NETDEV_CONNECTED, 0));
  }

  // The box's line goes off hook; the core opens the call and records.
  void OffHook(int c, boxsim::Script script) {
    box().run(c, std::move(script));
    ASSERT_TRUE(PumpUntil(TQEV_MONITOR_OFFHOOK, c));
    // Line state and session must be in place before StartRecording, which works from the
    // channel's entry; the session is later stored as the row's SeqID.
    state_.UpdateChannel(c, [this](AChanInfo& ch) {
      ch.LineState = line_state::kOffHook;
      ch.SessionID = NewSessionID(state_, clock_.now());
    });
    ASSERT_EQ(StartRecording(ctx_, c), StartResult::kStarted);
    // The stream is switched on through the box, so both waits are needed before a test may count
    // voice records.
    ASSERT_TRUE(box().wait_for_command(wire::pc::kStreamOn, kWait, c));
    ASSERT_TRUE(box().wait_streaming(c, true, kWait));
  }

  void OnHook(int c) {
    state_.UpdateChannel(c, [](AChanInfo& ch) { ch.LineState = line_state::kOnHook; });
    // Recording has to end before the call is filed, since FinishCallRecord renames the wave file.
    // The stop time set next gives the duration, and the channel is cleared last because filing
    // still reads it.
    ASSERT_EQ(device_.record_terminate_sync(Ch(c).DevHandle), 0);
    const DateTime now = clock_.now();
    state_.UpdateChannel(c, [now](AChanInfo& ch) { ch.RecStopTime = now; });
    FinishCallRecord(ctx_, c, false, false);
    ClearChannelRecord(ctx_, c);
    ResetChannelCall(ctx_, c);
  }

  std::vector<StoredRow> Rows() {
    std::vector<StoredRow> rows;
    // Opens the file on a connection of its own, so the rows are what really reached the disk. A
    // file that cannot be opened yields no rows, which the callers' size check reports.
    auto db = OpenSqliteFile(home_.path() / "System" / "CallLog.dat");
    if (!db) return rows;
    soci::rowset<soci::row> found =
        db->prepare << "select Chan, CallType, DTMF, DuringTime, WaveFilePath, SeqID "
                       "from CallLogTable order by ID";
    for (const soci::row& r : found) {
      // The text columns fall back to "" when null; Chan and CallType have no fallback and must
      // hold a value.
      rows.push_back({r.get<int>(0), r.get<int>(1), r.get<std::string>(2, ""),
                      r.get<std::string>(3, ""), r.get<std::string>(4, ""),
                      r.get<std::string>(5, "")});
    }
    return rows;
  }

  // Declared first and so destroyed last: the members below keep files in this folder.
  testing::TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
  TavolinkDevice device_;
  CallLogDb db_;
  CallLogDbStore db_store_;
  WatchedStore store_;
  EngineContext ctx_;
  boxsim::Simulator sim_;
};

TEST_F(TavolinkDeviceTest, StartUpFillsTheTablesAndMarksTheBoxOnceItLogsIn) {
  ASSERT_EQ(state_.BoardTable.BoardCount.load(), 1);
  const ABoardInfo board = *state_.CopyBoard(0);
  EXPECT_EQ(board.Name, box().control_endpoint().address_text());
  EXPECT_EQ(board.ChanCount, 4);
  EXPECT_EQ(board.FirstChannel, 0);
  for (int c = 0; c < 4; ++c) {
    const AChanInfo ch = Ch(c);
    EXPECT_TRUE(ch.Opened) << c;
    EXPECT_EQ(ch.DevHandle, c);
    EXPECT_EQ(ch.ChanType, kChanTypeRecording) << c;
    EXPECT_EQ(ch.BoardIndex, 0) << c;
    // The connected event is applied in PumpUntil, which LogIn runs, so the flag is expected to be
    // false here even if the box has logged in already.
    EXPECT_FALSE(ch.BoardConnected) << c;
  }
  LogIn();
  for (int c = 0; c < 4; ++c)
    EXPECT_TRUE(Ch(c).BoardConnected) << c;
}

TEST_F(TavolinkDeviceTest, ACallIsRecordedRenamedAndStored) {
  box().set_voice(0, boxsim::VoiceSource::tone(440));
  LogIn();
  OffHook(0, boxsim::Script().off_hook().dtmf("123").voice_on());
  const fs::path day = home_.path() / "Data" / "20240506";
  // Channel 0 appears as 1 in names and rows. The stamp is the manual clock's 2024-05-06 07:08:09,
  // and the digits are missing because the file is opened before dialling.
  EXPECT_EQ(Ch(0).WaveFullPath, (day / "1_20240506_070809_O.wav").string());
  EXPECT_TRUE(fs::exists(day / "1_20240506_070809_O.wav"));
  ASSERT_TRUE(PumpUntil([this](const tq_event&) { return Ch(0).Dialled == "123"; }));
  // A second of voice.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (box().voice_records_sent(0) < 50 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  // Copied before hanging up, since OnHook ends by resetting the channel's call.
  const std::string session = Ch(0).SessionID;
  // The duration comes from the manual clock: 5000 ms give "00:00:05", however long the test
  // really takes.
  clock_.advance(5000);
  OnHook(0);
  ASSERT_TRUE(box().wait_streaming(0, false, kWait));
  // Read after streaming has stopped, so the count no longer grows.
  const std::uint64_t streamed = box().voice_records_sent(0);
  box().run(0, boxsim::Script().voice_off().on_hook());

  // Filing adds the dialled digits and changes the extension to capitals; the stored path is
  // relative to "Data" and uses a forward slash.
  const std::string stored = "20240506/1_20240506_070809_O_123.WAV";
  EXPECT_FALSE(fs::exists(day / "1_20240506_070809_O.wav"));
  ASSERT_TRUE(fs::exists(home_.path() / "Data" / stored));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Chan, 1);
  EXPECT_EQ(rows[0].CallType, call_type::kOutgoing);
  EXPECT_EQ(rows[0].DTMF, "123");
  EXPECT_EQ(rows[0].DuringTime, "00:00:05");
  EXPECT_EQ(rows[0].WaveFilePath, stored);
  EXPECT_EQ(rows[0].SeqID, session);
  const fs::path record_log = state_.logs.RecordLogPath("2024-05-06");
  EXPECT_NE(home_.Read(fs::relative(record_log, home_.path()))
                .find("1,1,2024-05-06,07:08:09,,123,0,0,00:00:05," + stored + "," + session),
            std::string::npos);

  // libsndfile wants the format field zero when opening for reading, which the braces provide.
  SF_INFO info{};
  SNDFILE* file = sf_open((home_.path() / "Data" / stored).c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
  sf_close(file);
  EXPECT_EQ(info.samplerate, 8000);
  // What the box streamed, less what was still on the way when it stopped.
  const double expected = static_cast<double>(streamed) * kSamplesPerVoiceRecord;
  // The allowance is a tenth plus 1600 samples, or ten voice records. For 50 records it is 8000 *
  // 0.1 + 1600 = 2400, so 5600 to 10400 frames pass.
  EXPECT_NEAR(static_cast<double>(info.frames), expected, expected * 0.1 + 1600);
  double energy = 0;
  for (short s : samples)
    energy += static_cast<double>(s) * s;
  ASSERT_FALSE(samples.empty());
  // The root mean square tells the 440 Hz tone from a file of the right length holding silence.
  EXPECT_GT(std::sqrt(energy / static_cast<double>(samples.size())), 1000.0);
}

TEST_F(TavolinkDeviceTest, ShutdownFilesARunningRecordingBeforeReleasingTheLibrary) {
  LogIn();
  OffHook(2, boxsim::Script().off_hook());
  clock_.advance(4000);
  // Called with the call still open and without OnHook, so shutdown itself has to end the
  // recording and write the row.
  EngineShutdown(ctx_, {});

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Chan, 3);
  EXPECT_EQ(rows[0].DuringTime, "00:00:04");
  EXPECT_TRUE(fs::exists(home_.path() / "Data" / rows[0].WaveFilePath));
  // Comparing the whole list also proves that exactly one record was inserted, and that the
  // library was still up then.
  EXPECT_EQ(store_.library_running_at_insert, std::vector<bool>{true});
  EXPECT_EQ(Ch(2).RecState, 1);
  EXPECT_EQ(tq_get_ch_num(), -1);
  EXPECT_TRUE(box().wait_for_command(wire::pc::kLogout, kWait));
  EXPECT_TRUE(box().wait_logged_in(false, kWait));
}

}  // namespace
}  // namespace kelvane::core
