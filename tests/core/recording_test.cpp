/*
 * Runs whole calls through the recording code and checks what they leave behind: files in the day
 * folder, rows in the store, log lines and the channel's state. A ring or an off hook opens the
 * session, off hook starts the file, keys collect on the channel, and on hook stops the device and
 * files the record. The final file name is settled only at on hook. Expected names rest on the
 * test clock, which starts at 07:08:09 on 2024-05-06, so time advanced before off hook shows up in
 * them.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "core/config/time_texts.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/caller_id.h"
#include "core/engine/recording_start.h"
#include "core/engine/session_id.h"
#include "engine_fixture.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LocalTime;

// Drives a channel the way the call state machine does for a line in
// voltage control: rings, off hook (starts the recording), keys, on hook
// (stops it and writes the record).
class RecordingTest : public testing::EngineTest {
 protected:
  RecordingTest() { StartDevices(); }

  // Fills the ID only while it is empty, so a call that rang keeps the ID of its first ring when
  // OffHook asks again.
  void OpenSession(int c) {
    Channel(c, [this](AChanInfo& ch) {
      if (ch.SessionID.empty()) ch.SessionID = NewSessionID(state_, clock_.now());
    });
  }
  void Ring(int c) {
    OpenSession(c);
    const DateTime now = clock_.now();
    Channel(c, [now](AChanInfo& ch) {
      ch.Incoming = true;
      // Only the first ring sets FirstRingTime. Rings at 0 s and 4 s with off hook at 6 s are
      // stored as 6 ring seconds, counted from the first ring and not the last.
      if (++ch.Rings == 1) ch.FirstRingTime = now;
      ch.LastRingTime = now;
      ch.LineState = line_state::kOnHook;
    });
  }
  void OffHook(int c) {
    Channel(c, [](AChanInfo& ch) { ch.LineState = line_state::kOffHook; });
    // The caller is read before the recording starts, so that a forbidden number can keep the file
    // from being made at all. Incoming is set only by Ring.
    if (Ch(c).Incoming) ProcessCallerID(ctx_, c, 0);
    OpenSession(c);
    if (Ch(c).StartMode == start_mode::kVoltage) StartRecording(ctx_, c);
    const DateTime now = clock_.now();
    Channel(c, [now](AChanInfo& ch) { ch.OffHookTime = now; });
  }
  void Dial(int c, std::string_view keys) {
    Channel(c, [keys](AChanInfo& ch) { ch.Dialled += keys; });
  }
  void OnHook(int c) {
    Channel(c, [](AChanInfo& ch) { ch.LineState = line_state::kOnHook; });
    // The order matters: the device stops before the file is renamed or deleted, RecStopTime is
    // set before the record is written, and the channel's recording fields are cleared only after
    // FinishCallRecord has run.
    if (Ch(c).RecState == rec_state::kRecording) {
      device_.record_terminate_sync(Ch(c).DevHandle);
      const DateTime now = clock_.now();
      Channel(c, [now](AChanInfo& ch) { ch.RecStopTime = now; });
      FinishCallRecord(ctx_, c, false, false);
      ClearChannelRecord(ctx_, c);
    }
    ResetChannelCall(ctx_, c);
  }
  fs::path DayFolder() const { return home_.path() / "Data" / "20240506"; }
  std::vector<std::string> FilesOfDay() const {
    std::vector<std::string> names;
    // With the error code a missing day folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(DayFolder(), ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RecordingTest, RecordingsBelowTheMinimumLengthAreDiscarded) {
  struct Case {
    std::chrono::milliseconds length;
    bool kept;
  };
  // The limit of three seconds is inclusive: 2999 ms loses its file and adds no row, 3000 ms is
  // kept.
  for (const Case& c : {Case{2000ms, false}, Case{2999ms, false}, Case{3000ms, true}}) {
    SCOPED_TRACE(c.length.count());
    const std::size_t rows = store_.rows.size();
    OffHook(0);
    const std::string file = Ch(0).WaveFullPath;
    ASSERT_TRUE(fs::exists(file));
    Advance(c.length);
    OnHook(0);
    EXPECT_EQ(fs::exists(file), c.kept);
    EXPECT_EQ(store_.rows.size(), rows + (c.kept ? 1 : 0));
    EXPECT_EQ(Ch(0).RecState, 1);
    Advance(5s);
  }
  EXPECT_EQ(store_.rows.back().DuringTime, "00:00:03");
  EXPECT_NE(SystemLog().find("录音文件长度小于最小时间"), std::string::npos);
}

TEST_F(RecordingTest, OneShortRingBeforeADialledNumberIsAnOutboundCall) {
  Ring(0);
  Advance(1s);
  OffHook(0);
  // The line rang, so the file opens with the letter I. One ring of one second followed by keys
  // makes the call outbound at on hook, and the letter turns into O.
  EXPECT_EQ(fs::path(Ch(0).WaveFullPath).filename(), "1_20240506_070810_I.wav");
  Dial(0, "123");
  Advance(20s);
  OnHook(0);

  ASSERT_EQ(store_.rows.size(), 1u);
  const ACallLogInfo& r = store_.rows[0];
  EXPECT_EQ(r.CallType, call_type::kOutgoing);
  EXPECT_EQ(r.WaveFilePath, "20240506/1_20240506_070810_O_123.WAV");
  EXPECT_EQ(r.DTMF, "123");
  EXPECT_EQ(r.Rings, 1);
  EXPECT_EQ(r.RingSecs, 1);
  EXPECT_EQ(r.StartDate, "2024-05-06");
  EXPECT_EQ(r.StartTime, "07:08:10");
  EXPECT_EQ(r.DuringTime, "00:00:20");
  EXPECT_EQ(r.VerID, 5);
  EXPECT_EQ(FilesOfDay(), std::vector<std::string>{"1_20240506_070810_O_123.WAV"});
  EXPECT_NE(SystemLog().find("将录音文件名称 1_20240506_070810_I.wav 改成 "
                             "1_20240506_070810_O_123.WAV"),
            std::string::npos);
}

TEST_F(RecordingTest, CallerIdIsStoredWithoutKeySignsAndNamesTheFile) {
  device_.caller_ids[0] = "*12#34";
  Ring(0);
  Advance(4s);
  Ring(0);
  Advance(2s);
  OffHook(0);
  Advance(10s);
  OnHook(0);
  ASSERT_EQ(store_.rows.size(), 1u);
  EXPECT_EQ(store_.rows[0].CallerID, "1234");
  EXPECT_EQ(store_.rows[0].CallType, call_type::kIncoming);
  EXPECT_EQ(store_.rows[0].RingSecs, 6);
  EXPECT_EQ(store_.rows[0].WaveFilePath, "20240506/1_20240506_070815_I_1234.WAV");
  EXPECT_NE(SystemLog().find("主叫: 1234 [FSK]"), std::string::npos);
}

TEST_F(RecordingTest, StarsInADialledNumberBecomeX) {
  OffHook(1);
  Dial(1, "*21");
  Advance(5s);
  OnHook(1);
  ASSERT_EQ(store_.rows.size(), 1u);
  EXPECT_EQ(store_.rows[0].CallType, call_type::kOutgoing);
  // Only the file name swaps the star for x; the row keeps the keys as dialled.
  EXPECT_EQ(store_.rows[0].DTMF, "*21");
  EXPECT_EQ(store_.rows[0].WaveFilePath, "20240506/2_20240506_070809_O_x21.WAV");
}

TEST_F(RecordingTest, TwoRecordingsInOneSecondGetTwoFiles) {
  OffHook(0);
  const std::string first = Ch(0).WaveFullPath;
  // The recording ends without FinishCallRecord and the clock stands still, so the first file
  // keeps its start name and the second start runs into it.
  device_.record_terminate_sync(0);
  ClearChannelRecord(ctx_, 0);
  EXPECT_EQ(StartRecording(ctx_, 0), StartResult::kStarted);
  const std::string second = Ch(0).WaveFullPath;
  EXPECT_EQ(fs::path(first).filename(), "1_20240506_070809_O.wav");
  const std::string name = fs::path(second).filename().string();
  const std::string head = "1_20240506_070809_O_t";
  ASSERT_TRUE(name.starts_with(head) && name.ends_with(".wav")) << name;
  // Cuts out what lies between the head and .wav: a name ending in O_t7.wav has 26 characters, and
  // 26 - 21 - 4 leaves one digit, 7.
  const std::string number = name.substr(head.size(), name.size() - head.size() - 4);
  ASSERT_TRUE(!number.empty() && number.size() <= 2 && IsAllDigits(number)) << name;
  EXPECT_LT(std::stoi(number), 50);
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(Ch(0).WaveRelPath, "20240506/" + name);
}

TEST_F(RecordingTest, TheDirectionLetterOfASecondFileOfTheSameSecondChanges) {
  home_.Write("Data/20240506/1_20240506_070810_I.wav", "first");
  Ring(0);
  Advance(1s);
  OffHook(0);
  const std::string name = fs::path(Ch(0).WaveFullPath).filename().string();
  ASSERT_TRUE(name.starts_with("1_20240506_070810_I_t")) << name;
  Dial(0, "123");
  Advance(5s);
  OnHook(0);
  const std::string number = name.substr(21, name.size() - 21 - 4);
  EXPECT_EQ(store_.rows.at(0).WaveFilePath, "20240506/1_20240506_070810_O_t" + number + "_123.WAV");
  EXPECT_EQ(home_.Read("Data/20240506/1_20240506_070810_I.wav"), "first");
}

TEST_F(RecordingTest, TheRenameNeverReplacesAnExistingRecording) {
  fs::create_directories(DayFolder());
  // The start name holds no number and is free; the clash comes only when the finished file is to
  // take the name ending in _55.
  home_.Write("Data/20240506/1_20240506_070809_O_55.WAV", "keep");
  OffHook(0);
  Dial(0, "55");
  Advance(5s);
  OnHook(0);
  EXPECT_EQ(home_.Read("Data/20240506/1_20240506_070809_O_55.WAV"), "keep");
  ASSERT_EQ(store_.rows.size(), 1u);
  const std::string& stored = store_.rows[0].WaveFilePath;
  EXPECT_TRUE(stored.starts_with("20240506/1_20240506_070809_O_55_t") && stored.ends_with(".WAV"))
      << stored;
  EXPECT_TRUE(fs::exists(home_.path() / "Data" / store_.rows[0].WaveFilePath));
}

TEST_F(RecordingTest, LineNamesGiveSafeFileNames) {
  Settings([](kelvane::core::Settings& s) { s.RecInfo.FileNameRule = 1; });
  Channel(0, [](AChanInfo& ch) { ch.LinePro.LineName = "a.b"; });
  // Each dot and slash of ../x becomes an underscore in the file name, giving ___x, while the
  // single dot of a.b stays. LineID keeps the name unchanged.
  Channel(1, [](AChanInfo& ch) { ch.LinePro.LineName = "../x"; });
  for (int c : {0, 1}) {
    OffHook(c);
    Dial(c, "55");
  }
  Advance(5s);
  for (int c : {0, 1})
    OnHook(c);
  EXPECT_EQ(FilesOfDay(), (std::vector<std::string>{"___x_20240506_070809_O_55.WAV",
                                                    "a.b_20240506_070809_O_55.WAV"}));
  ASSERT_EQ(store_.rows.size(), 2u);
  EXPECT_EQ(store_.rows[1].LineID, "../x");
  EXPECT_EQ(store_.rows[1].WaveFilePath, "20240506/___x_20240506_070809_O_55.WAV");
}

TEST_F(RecordingTest, ANumberWithSlashesStaysInItsFolder) {
  device_.caller_ids[0] = "../../etc";
  Ring(0);
  Advance(3s);
  OffHook(0);
  Advance(5s);
  OnHook(0);
  ASSERT_EQ(store_.rows.size(), 1u);
  // In a number only the slashes are replaced; the dots stay as plain parts of one file name.
  EXPECT_EQ(store_.rows[0].WaveFilePath, "20240506/1_20240506_070812_I_.._.._etc.WAV");
  EXPECT_EQ(FilesOfDay().size(), 1u);
}

TEST_F(RecordingTest, NotesLongerThan500CharactersAreNotStored) {
  // The limit counts characters, not bytes: 500 of these take 1500 bytes in UTF-8 and are still
  // stored. With one more the note is stored empty rather than cut.
  for (std::size_t length : {500u, 501u}) {
    std::string note;
    for (std::size_t i = 0; i < length; ++i)
      note += "注";
    OffHook(0);
    Channel(0, [&note](AChanInfo& ch) { ch.Note = note; });
    Advance(5s);
    OnHook(0);
    EXPECT_EQ(store_.rows.back().CNote, length == 500 ? note : "") << length;
  }
}

TEST_F(RecordingTest, KeyMarksAreAddedToTheNote) {
  Ring(0);
  Advance(3s);
  OffHook(0);
  Channel(0, [](AChanInfo& ch) {
    ch.Note = "call back";
    ch.VoiceMessage = true;
    ch.Interested = true;
  });
  Advance(5s);
  OnHook(0);
  EXPECT_EQ(store_.rows.back().CNote, "(有意向) (留言) call back");
}

TEST_F(RecordingTest, SessionSequenceWrapsFrom9999To1) {
  Settings([](kelvane::core::Settings& s) { s.SessionIDInfo.SystemID = "A1"; });
  // CurrentSequence is the next number to hand out: 9999 is used, the count goes back to 1 and not
  // 0, and after two IDs it stands at 2.
  state_.CurrentSequence = 9999;
  EXPECT_EQ(NewSessionID(state_, clock_.now()), "A1-240506070809-9999");
  EXPECT_EQ(NewSessionID(state_, clock_.now()), "A1-240506070809-0001");
  EXPECT_EQ(state_.CurrentSequence.load(), 2);
  EXPECT_EQ(FormatSessionID("", clock_.now(), 12), "240506070809-0012");
}

TEST_F(RecordingTest, ForbiddenNumbersMatchTheirBeginningOrEnd) {
  // Here 010 matches only at the start, so 9010 passes, and 1234567 only at the end, so 12345678
  // passes.
  state_.ForbiddenNumbers = {"010", "1234567"};
  struct Case {
    const char* number;
    bool forbidden;
  };
  for (const Case& c : {Case{"0105551234", true}, Case{"9010", false}, Case{"01", false},
                        Case{"991234567", true}, Case{"12345678", false}}) {
    Channel(0, [&c](AChanInfo& ch) {
      ch.Dialled = c.number;
      ch.CallerID = c.number;
    });
    EXPECT_EQ(IsForbiddenNumber(state_, 0, true, false), c.forbidden) << c.number;
    EXPECT_EQ(IsForbiddenNumber(state_, 0, false, true), c.forbidden) << c.number;
  }
  EXPECT_FALSE(IsForbiddenNumber(state_, 0, false, false));
  EXPECT_FALSE(IsForbiddenNumber(state_, 4, true, true));
}

TEST_F(RecordingTest, AForbiddenCallerIsNotRecorded) {
  state_.ForbiddenNumbers = {"5550"};
  device_.caller_ids[0] = "5550123";
  Ring(0);
  Advance(3s);
  OffHook(0);
  EXPECT_EQ(Ch(0).RecState, 1);
  EXPECT_TRUE(FilesOfDay().empty());
}

TEST_F(RecordingTest, BoxNotesGoToTheRunningCallOrToItsStoredRecord) {
  OffHook(0);
  // Taken while the call runs, because after OnHook this ID is what leads a note to the stored
  // row.
  const std::string session = Ch(0).SessionID;
  EXPECT_EQ(ApplyDeviceCallNote(ctx_, 0, session, "live"), 0);
  Advance(5s);
  OnHook(0);
  EXPECT_EQ(store_.rows.back().CNote, "live");
  EXPECT_EQ(ApplyDeviceCallNote(ctx_, 0, session, "later"), 0);
  EXPECT_EQ(store_.rows.back().CNote, "later");
  store_.reachable = false;
  EXPECT_EQ(ApplyDeviceCallNote(ctx_, 0, session, "lost"), -1);
  EXPECT_EQ(ApplyDeviceCallNote(ctx_, 4, session, "x"), -1);
}

TEST_F(RecordingTest, ARefusedRecordingLeavesNoFileAndTheChannelFree) {
  device_.record_result = -1;
  EXPECT_EQ(StartRecording(ctx_, 0), StartResult::kDeviceRefused);
  EXPECT_EQ(Ch(0).RecState, 1);
  EXPECT_TRUE(FilesOfDay().empty());
  EXPECT_NE(SystemLog().find("录音失败["), std::string::npos);
}

TEST_F(RecordingTest, NoRecordingWithoutSpaceOrOutsideTheRecordTime) {
  free_mb_[(home_.path() / "Data").string()] = 50;
  EXPECT_EQ(StartRecording(ctx_, 0), StartResult::kNoSpace);
  EXPECT_NE(SystemLog().find("录音空间已满"), std::string::npos);
  free_mb_.clear();
  Channel(0, [](AChanInfo& ch) {
    ch.LinePro.AllDayEnable = false;
    // The clock stands at 07:08:09, before this period begins. The space map was cleared above, so
    // the record time is what refuses the start now.
    ch.LinePro.TimeSec[0] = {true, "08:00:00", "18:00:00"};
  });
  EXPECT_EQ(StartRecording(ctx_, 0), StartResult::kNotAllowed);
  EXPECT_FALSE(fs::exists(DayFolder()));
}

TEST_F(RecordingTest, RecordFormatAndCallInformationBlock) {
  Settings([](kelvane::core::Settings& s) { s.FTPStationWriteFileHeader = true; });
  Channel(2, [](AChanInfo& ch) { ch.LinePro.LineName = "Sales"; });
  OffHook(2);
  EXPECT_EQ(device_.calls_named("record").back().b, 1 | kRecordFlagAgc);
  Dial(2, "777");
  Advance(61s);
  OnHook(2);
  // Values sit at fixed offsets. Texts are read up to their zero byte, numbers as one byte, which
  // is enough for 61 seconds and for index 2 stored as channel 3.
  const auto& block = device_.last_block;
  ASSERT_EQ(block.size(), kCallInfoBlockSize);
  EXPECT_EQ(block[0], 1);  // CallType
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[4])), "2024-05-06");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[76])), "777");
  EXPECT_EQ(block[108], 3);  // channel number
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[112])), "Sales");
  EXPECT_EQ(block[212], 61);  // seconds
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[216])), "3_20240506_070809_O_777.WAV");
}

}  // namespace
}  // namespace kelvane::core
