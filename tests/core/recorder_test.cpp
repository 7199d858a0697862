// The running recorder on fake libraries: its start-up and stop order, the
// work of its two ticks and the commands of the operator and the remote peer.
#include "core/recorder/recorder.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/config/language_file.h"
#include "core/devices/device_event_codes.h"
#include "platform/ini_file.h"
#include "recorder_rig.h"
#include "smtp_sink.h"

namespace kelvane::core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets a recorder of its own with its own home folder, so no files, settings or device
// calls carry over from one test to the next.
class RecorderTest : public ::testing::Test {
 protected:
  // Log lines are queued and reach log_ only when they are delivered, so a test that reads log_
  // directly must call Logged or DeliverQueuedLines first.
  RecorderTest() {
    State().logs.SetOnCoreLogLine([this](const std::string& line) { log_.push_back(line); });
  }

  Recorder& Rec() { return *rig_.recorder; }
  CoreState& State() { return *rig_.state; }
  testing::FakeDevice& Device() { return *rig_.device; }
  // Returns a snapshot, so it must be fetched again after each action. The channel must exist, as
  // the result is read unchecked.
  AChanInfo Ch(int c) { return *State().CopyChannel(c); }
  template <class F>
  void Channel(int c, F&& change) {
    // A failed ASSERT leaves just this helper, not the test that called it; the test goes on and
    // is reported as failed.
    ASSERT_TRUE(State().UpdateChannel(c, std::forward<F>(change)));
  }
  template <class F>
  void Settings(F&& change) {
    State().SystemSettings.update(std::forward<F>(change));
  }

  // system.ini as given, then the settings and the devices.
  void Start(const std::string& system_ini = {}) {
    // The file has to be there before LoadSettings reads it. With no text given, no file is
    // written and the recorder starts on its defaults.
    if (!system_ini.empty()) rig_.home.Write("System/system.ini", system_ini);
    Rec().LoadSettings();
    Rec().StartDevices();
    ASSERT_EQ(State().ChannelTable.ChannelCount.load(), 4);
  }

  // With `from` set to an earlier number of calls, the list holds only what the device was asked
  // since then.
  std::vector<std::string> CallNames(std::size_t from = 0) {
    std::vector<std::string> names;
    const auto calls = Device().calls();
    for (std::size_t i = from; i < calls.size(); ++i)
      names.push_back(calls[i].name);
    return names;
  }
  // The log lines delivered so far that contain `text`.
  int Logged(std::string_view text) {
    // The count covers the whole test so far, not just the latest step, so repeated checks of one
    // message expect a growing number.
    State().logs.DeliverQueuedLines();
    return static_cast<int>(std::count_if(log_.begin(), log_.end(), [text](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  // The manual clock stands still meanwhile: work that is due after a number of ticks comes round,
  // but the time of day doesn't move.
  void SecondTicks(int n) {
    for (int i = 0; i < n; ++i)
      Rec().SecondTick();
  }

  testing::RecorderRig rig_;
  std::vector<std::string> log_;
};

// The order is read from two sources: the fake device's list of calls, and a journal written by
// the web server hooks. Each journal line also notes the recorder's state at that moment, which
// ties the two together.
TEST_F(RecorderTest, StartsAndStopsInOrder) {
  rig_.home.Write("System/linepro.ini", "[Line3]\nAuthCode=77\n");
  Start(
      "[MsgServer]\nRunEnable=1\n[TcpMsgServer]\nRunEnable=1\n"
      "[AutoDelHisDataInfo]\nFuncVisible=1\nAutoDelEnable=1\nDelEnableAtBoot=1\n");
  EXPECT_THAT(CallNames(), ElementsAre("set_cfgfile", "init"));
  EXPECT_EQ(Ch(2).LinePro.AuthCode, "77");

  std::vector<std::string> journal;
  // Only the two calls of StartDevices have been made when this hook runs, so "web start at 2"
  // proves that the web server starts before the message server is set up.
  Rec().StartWebServer = [&] {
    journal.push_back("web start at " + std::to_string(CallNames().size()));
  };
  Rec().StopWebServer = [&] {
    // State 2 is a running recording. The web server therefore stops before the recordings are
    // ended.
    journal.push_back("web stop while recording " + std::to_string(Ch(1).RecState));
  };
  Rec().StartServices("/opt/sorvic/sorvic");
  EXPECT_THAT(journal, ElementsAre("web start at 2"));
  // The channel count goes out before the codes, then one code for each of the four channels, and
  // the UDP and TCP servers start last. The third code is "77" because [Line3] is channel 2.
  EXPECT_THAT(CallNames(2), ElementsAre("init_msgsrv", "msgsrv_chancount", "authcode", "authcode",
                                        "authcode", "authcode", "start_udp", "start_tcp"));
  EXPECT_EQ(Device().calls_named("msgsrv_chancount")[0].a, 4);
  EXPECT_EQ(Device().calls_named("authcode")[2].text, "77");
  EXPECT_EQ(Logged("2024-05-06 启动程序 /opt/sorvic/sorvic"), 1);
  EXPECT_EQ(Logged("配置的设备数为 1, 总通道数为 4"), 1);
  // The history deletion set to run at start ran today.
  EXPECT_EQ(State().SystemSettings.get()->AutoDelHisDataInfo.LastDelDate, "2024-05-06");

  // Only a line in manual mode accepts StartManualRecording.
  Channel(1, [](AChanInfo& ch) { ch.StartMode = start_mode::kManual; });
  ASSERT_TRUE(Rec().StartManualRecording(1));
  rig_.clock.advance(5000);  // longer than the shortest record kept
  // Taken after the recording has started, so the calls that follow belong to the shutdown alone.
  const std::size_t before_stop = Device().calls().size();
  Rec().ShutDown();
  EXPECT_THAT(journal, ElementsAre("web start at 2", "web stop while recording 2"));
  std::vector<std::string> stop = CallNames(before_stop);
  // The write_callinfo calls are left out of the comparison, so this check doesn't depend on how
  // many there are or where they fall.
  stop.erase(std::remove(stop.begin(), stop.end(), "write_callinfo"), stop.end());
  // The running recording is ended before the device is released, and the message server is
  // released only after both of its servers have stopped.
  EXPECT_THAT(stop, ElementsAre("terminate", "release", "stop_udp", "stop_tcp", "release_msgsrv"));
  EXPECT_EQ(rig_.CallRecords().size(), 1u);
  State().logs.DeliverQueuedLines();
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_.back().find("退出程序"), std::string::npos);
  // The session sequence moved on with the recording and was saved.
  const platform::IniFile ini(State().SystemIniPath());
  // The sequence is read back from the file, not from memory, because the next start has nothing
  // else to go on.
  EXPECT_EQ(ini.read_string("SessionIDInfo", "CurrentSequence"), "2");
}

// StartServices fills in the default mail text, and only if no template file was found when the
// settings were loaded. All three recorders here differ just in that file and in the language.
TEST_F(RecorderTest, DefaultMailTemplateOnlyWhenThereIsNone) {
  const std::vector<std::string> defaults = SplitStringList(TextDefault(TextId::MailDefaultBody));
  ASSERT_EQ(defaults.size(), 12u);
  EXPECT_EQ(defaults[2], "    日期：%date%");
  Start();
  Rec().StartServices("sorvic");
  EXPECT_EQ(State().SystemSettings.get()->MailTemplateLines, defaults);

  // In the chosen language.
  testing::RecorderRig english(std::filesystem::path(KELVANE_SOURCE_DIR) / "resources");
  TLanguageFile language;
  ASSERT_TRUE(language.SetFileName(english.home.path() / "Lang" / "English.ini"));
  // The language must be loaded before StartServices, as the default text is taken from the
  // language in use at that moment.
  english.state->LoadLanguage(language);
  english.recorder->StartServices("sorvic");
  const std::vector<std::string> lines = english.state->SystemSettings.get()->MailTemplateLines;
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[2], "    Date: %date%");
  // Blank lines of the text are kept as lines of their own; dropping them would shift the lines
  // after them and change the count of 12.
  EXPECT_EQ(lines[1], "");

  // An existing template file, even an empty one, is the operator's.
  testing::RecorderRig other;
  // The existence of the file decides, not its contents: an empty template stays empty and isn't
  // replaced by the default.
  other.home.Write("System/mailtemplate.txt", "");
  other.recorder->LoadSettings();
  other.recorder->StartServices("sorvic");
  EXPECT_THAT(other.state->SystemSettings.get()->MailTemplateLines, IsEmpty());
}

TEST_F(RecorderTest, SingleFunctionProgramMakesEveryLineManualWithoutRecording) {
  Start("[CommonInfo]\nAppFuncType=1\n[MsgServer]\nRunEnable=1\n[FuncControl]\nWebFuncEnable=0\n");
  // Set after loading, so both servers are switched on in the settings when StartServices runs; it
  // must turn them off there, not merely skip starting them.
  Settings([](core::Settings& s) { s.WebAccessInfo.RunEnable = true; });
  Rec().StartServices("sorvic");
  const auto settings = State().SystemSettings.get();
  EXPECT_FALSE(settings->MsgServer.RunEnable);
  EXPECT_FALSE(settings->WebAccessInfo.RunEnable);
  EXPECT_TRUE(Device().calls_named("start_udp").empty());
  for (int c = 0; c < 4; ++c) {
    EXPECT_FALSE(Ch(c).LinePro.RecordEnable);
    EXPECT_EQ(Ch(c).StartMode, start_mode::kManual);
  }
  // Edited settings with another global mode leave every line manual.
  core::Settings edited = *State().SystemSettings.get();
  // On an ordinary program a new global mode reaches the lines that follow it. Here ApplySettings
  // has to leave all four on manual.
  edited.RecInfo.RecControlMode = start_mode::kVoice;
  Rec().ApplySettings(edited);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(Ch(c).StartMode, start_mode::kManual);
}

// Every 40th tick (2 s): the line and box alarms and the low-space alarm.
// After the start every line is offline and the box is not logged in.
TEST_F(RecorderTest, AlarmSoundsAndBeep) {
  // `alarm_ini` goes under [AlarmInfo]. `files` tells whether the alert sounds exist in the home
  // folder, and `playing` whether the player is still busy when the alarm is due.
  struct Case {
    const char* what;
    const char* alarm_ini;
    int free_mb;
    bool playing;
    bool files;
    std::vector<std::string> played;
    int beeps;
  };
  const std::string box = "alert_dev_disconn.wav";
  const std::string space = "alert_recspace_full.wav";
  // At most one sound is played in a pass, and the box sound comes before the space sound. A beep
  // isn't a sound in this sense: in the second case the offline line beeps, the box sound is held
  // back and the space sound still plays. With 10 MB the space counts as low, with 10000 MB as
  // enough.
  const Case cases[] = {
      {"box down and space low: the box sound",
       "DisconnAlarmEnable=1\nByBuzzle=1\n",
       10,
       false,
       true,
       {box},
       0},
      {"an offline line beeps and keeps the box quiet",
       "OfflineAlarmEnable=1\nDisconnAlarmEnable=1\nByBuzzle=1\n",
       10,
       false,
       true,
       {space},
       1},
      {"without the buzzer only the space sound",
       "OfflineAlarmEnable=1\nDisconnAlarmEnable=1\n",
       10,
       false,
       true,
       {space},
       0},
      {"enough space and no alarm enabled", "", 10000, false, true, {}, 0},
      {"a sound still plays", "DisconnAlarmEnable=1\nByBuzzle=1\n", 10, true, true, {}, 0},
      {"the alert file is missing",
       "DisconnAlarmEnable=1\nByBuzzle=1\n",
       10000,
       false,
       false,
       {},
       0},
  };
  // A new recorder for each case starts the tick count at zero and the lists of sounds empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RecorderRig rig;
    if (c.files) {
      rig.home.Write("Voc/" + box, "RIFF");
      rig.home.Write("Voc/" + space, "RIFF");
    }
    rig.home.Write("System/system.ini", std::string("[AlarmInfo]\n") + c.alarm_ini);
    rig.recorder->LoadSettings();
    rig.recorder->StartDevices();
    // Written straight into the state. The space is measured by SecondTick, which isn't called
    // here, so the value stands until the alarm looks at it.
    rig.state->FreeRecordSpaceMB = c.free_mb;
    rig.sound->playing = c.playing;
    // Nothing may sound on ticks 1 to 39; tick 40 is the first that checks the alarms. At 2 s for
    // 40 ticks, one tick is 50 ms.
    for (int i = 0; i < 39; ++i)
      rig.recorder->Tick();
    EXPECT_THAT(rig.sound->played, IsEmpty());
    EXPECT_EQ(rig.sound->beeps, 0);
    rig.recorder->Tick();
    EXPECT_EQ(rig.sound->played, c.played);
    EXPECT_EQ(rig.sound->beeps, c.beeps);
  }
}

// The test's home folder has no alert sounds, so the alarm due on tick 40 finds no file and logs
// it once. Logged must come before the look at log_, as it delivers the lines.
TEST_F(RecorderTest, AMissingAlertFileIsLogged) {
  Start("[AlarmInfo]\nDisconnAlarmEnable=1\nByBuzzle=1\n");
  for (int i = 0; i < 40; ++i)
    Rec().Tick();
  EXPECT_EQ(Logged("Can't find alerting file"), 1);
  EXPECT_NE(log_.back().find("alert_dev_disconn.wav"), std::string::npos);
}

// The usable space is the drive's free space less the configured minimum: 1124 - 100 = 1024 MB. At
// exactly 100 MB that is 0, and no recording folder is chosen. When the drive gives no answer,
// FreeSpaceMB is empty while the state keeps its former number, here 10000.
TEST_F(RecorderTest, SecondTickMeasuresTheSpaceAndChoosesTheFolder) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> drive_mb;
    std::optional<int> free;
    int kept;  // FreeRecordSpaceMB afterwards
    bool folder;
  };
  const Case cases[] = {
      {"room", 1124, 1024, 1024, true},
      {"exactly the minimum", 100, 0, 0, false},
      {"unknown space changes nothing", std::nullopt, std::nullopt, 10000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RecorderRig rig;
    rig.home.Write("System/system.ini", "[LackSpaceInfo]\nMinDiskSpace=100\n");
    rig.recorder->LoadSettings();
    // An entry without a value means that the space can't be read. That differs from having no
    // entry, for which the rig reports 50000 MB.
    rig.free_mb[rig.home.path().string()] = c.drive_mb;
    rig.recorder->SecondTick();
    EXPECT_EQ(rig.recorder->FreeSpaceMB(), c.free);
    EXPECT_EQ(rig.state->FreeRecordSpaceMB.load(), c.kept);
    EXPECT_EQ(rig.recorder->RecordDir(), c.folder ? (rig.home.path() / "Data").string() : "");
  }
}

// Every second tick (10 s) while the space is low; a pass that deleted no
// file holds the cleaning back until the free space changes.
TEST_F(RecorderTest, DiskFullCleaningWithItsGate) {
  // The drive has 60 MB and 50 are reserved, which leaves 10 MB, under the threshold of 50. Each
  // pass may delete two records.
  Start("[LackSpaceInfo]\nMinDiskSpace=50\nAutoDelEnable=1\nSpaceThreshToDel=50\nFileNumToDel=2\n");
  rig_.free_mb[rig_.home.path().string()] = 60;
  // Three records with two deleted in each pass need two passes, 2 and then 1; the third pass
  // finds nothing and closes the gate.
  for (int n = 1; n <= 3; ++n) {
    const std::string file = "20240101/" + std::to_string(n) + ".wav";
    rig_.home.Write("Data/" + file, "RIFF");
    ACallLogInfo record;
    record.StartDate = "2024-01-0" + std::to_string(n);
    record.StartTime = "10:00:00";
    record.WaveFilePath = file;
    ASSERT_EQ(Rec().CallLog().InsertCallLog(record), 0);
  }
  const auto passes = [this] { return Logged("开始清理最早的 2 条录音记录"); };
  SecondTicks(1);
  EXPECT_EQ(passes(), 0);
  SecondTicks(1);
  EXPECT_EQ(passes(), 1);
  EXPECT_EQ(Logged("共删除了 2 条录音记录 \\ 2 个录音文件"), 1);
  EXPECT_EQ(rig_.CallRecords().size(), 1u);
  SecondTicks(2);
  EXPECT_EQ(Logged("共删除了 1 条录音记录 \\ 1 个录音文件"), 1);
  SecondTicks(2);  // nothing left to delete
  EXPECT_EQ(passes(), 3);
  // Two passes would be due in these four ticks, but the last one deleted nothing, so the count
  // stays at 3.
  SecondTicks(4);
  EXPECT_EQ(passes(), 3);
  // 61 MB still leaves only 11 MB, as low as before. The change alone opens the gate again.
  rig_.free_mb[rig_.home.path().string()] = 61;
  SecondTicks(2);
  EXPECT_EQ(passes(), 4);
}

// Box 0 gives no serial at the start or on the first tick. The empty serial is what keeps the
// question open, so the next tick after the box begins to answer fills it in.
TEST_F(RecorderTest, BoxSerialsAreAskedForUntilTheBoxAnswers) {
  Device().silent_serials = {0};
  Start();
  EXPECT_EQ(State().CopyBoard(0)->Serial, "");
  SecondTicks(1);
  EXPECT_EQ(State().CopyBoard(0)->Serial, "");
  Device().silent_serials.clear();
  SecondTicks(1);
  EXPECT_EQ(State().CopyBoard(0)->Serial, "SN0");
}

// Every 36th tick (3 min): a mail when a line is offline in its record time
// and the last mail is long enough ago.
TEST_F(RecorderTest, AlarmMailGoesOutWhenDue) {
  // A mail server on this machine that takes a real connection; port 0 would mean that it couldn't
  // listen.
  testing::SmtpSink sink;
  ASSERT_NE(sink.port(), 0);
  Start("[FuncControl]\nWarnByMailFunc=1\n[AlarmInfo]\nOfflineAlarmEnable=1\nByMail=1\n");
  // The port is known only once the server runs, so it is put into the loaded settings instead of
  // the ini text.
  Settings([&sink](core::Settings& s) {
    s.WarnParams.SmtpServer = "127.0.0.1";
    s.WarnParams.SmtpPort = sink.port();
  });
  // 35 ticks are 175 s and one short of the check; the 36th makes 180 s. All lines have been
  // offline since the start, so an alarm is waiting the whole time.
  SecondTicks(35);
  EXPECT_EQ(State().SystemSettings.get()->WarnParams.LastMailDate, "");
  SecondTicks(1);
  // The time is the rig's starting time, because ticks don't move the manual clock. It is set by
  // the time the tick returns, while the mail may still be on its way and is waited for below.
  EXPECT_EQ(State().SystemSettings.get()->WarnParams.LastMailDate, "2024-05-06 07:08:09");
  EXPECT_TRUE(sink.WaitMail(5000));
  const platform::IniFile ini(State().SystemIniPath());
  EXPECT_EQ(ini.read_string("AlarmInfo", "LastMailDate"), "2024-05-06 07:08:09");
}

TEST_F(RecorderTest, TheEnginesBoxNotificationWritesTheRowAndIsPassedOn) {
  Start();
  std::vector<std::pair<int, bool>> seen;
  Rec().OnBoardConnectionChanged = [&seen](int b, bool on) { seen.emplace_back(b, on); };
  // A pushed event just waits in the fake device; the following Tick fetches it, updates the box's
  // row and calls the hook.
  Device().push(kEvBoxConnected, 0);
  Rec().Tick();
  EXPECT_TRUE(State().CopyBoard(0)->Connected);
  EXPECT_THAT(seen, ElementsAre(std::pair(0, true)));
}

// The live view's stop button and the remote peer's stop command are one
// stop: the call is filed and ended, so the next recording is a new session.
TEST_F(RecorderTest, ManualRecordingIsOneStartAndOneStopForBothFaces) {
  // The word field of a remote command is 20 characters wide: 7 letters and 13 spaces. After it
  // come one command character, 1 for start or 2 for stop, and the line as three digits counted
  // from one, so channel 1 is sent as "002".
  const std::string word = "qormazu" + std::string(13, ' ');
  struct Face {
    const char* name;
    std::function<void(int)> start;
    std::function<void(int)> stop;
  };
  const auto tcp = [this, &word](char command, int c) {
    rig_.link->PushTcp(word + command + "00" + std::to_string(c + 1));
    // The command is only queued until a tick reads it, so the tick here makes the remote side act
    // at once, like the direct calls.
    Rec().Tick();
  };
  const Face faces[] = {
      {"live view", [this](int c) { Rec().StartManualRecording(c); },
       [this](int c) { Rec().StopRecording(c); }},
      {"remote peer", [&tcp](int c) { tcp('1', c); }, [&tcp](int c) { tcp('2', c); }},
  };
  Start("[TcpMsgServer]\nRunEnable=1\n");
  int records = 0;
  // Both faces use the same recorder, so the records add up: one after the first round, two after
  // the second.
  for (const Face& face : faces) {
    SCOPED_TRACE(face.name);
    Channel(1, [](AChanInfo& ch) { ch.StartMode = start_mode::kManual; });
    Channel(2, [](AChanInfo& ch) { ch.StartMode = start_mode::kVoltage; });
    // Channel 2 records by voltage, so a manual start is refused and the channel stays free.
    face.start(2);
    EXPECT_EQ(Ch(2).RecState, rec_state::kFree);
    face.start(1);
    ASSERT_EQ(Ch(1).RecState, rec_state::kRecording);
    // Kept before the stop, which clears the channel's session; the filed record must still carry
    // it.
    const std::string session = Ch(1).SessionID;
    EXPECT_FALSE(session.empty());
    // Call details that the stop has to put into the record first and then clear, so the next call
    // doesn't inherit them.
    Channel(1, [](AChanInfo& ch) {
      ch.CallerID = "555";
      ch.Incoming = true;
    });
    rig_.clock.advance(5000);  // longer than the shortest record kept
    face.stop(1);
    EXPECT_EQ(Ch(1).RecState, rec_state::kFree);
    EXPECT_EQ(Ch(1).CallerID, "");
    EXPECT_FALSE(Ch(1).Incoming);
    EXPECT_EQ(Ch(1).SessionID, "");
    const auto filed = rig_.CallRecords();
    ASSERT_EQ(filed.size(), static_cast<std::size_t>(++records));
    EXPECT_EQ(filed.back().CallerID, "555");
    EXPECT_EQ(filed.back().SeqID, session);
  }
  // One start and one stop for each face. The refused starts on channel 2 never reached the
  // device.
  EXPECT_EQ(Device().calls_named("record").size(), 2u);
  EXPECT_EQ(Device().calls_named("terminate").size(), 2u);
}

TEST_F(RecorderTest, BoxCommands) {
  Start();
  State().UpdateBoard(0, [](ABoardInfo& b) { b.Comment = "Floor 2"; });
  Rec().SetBoardEnabled(0, false);
  EXPECT_FALSE(State().CopyBoard(0)->DevEnable);
  EXPECT_EQ(Logged("暂停使用设备1 [Floor 2]  (127.0.0.1)"), 1);
  Rec().SetBoardEnabled(0, true);
  EXPECT_TRUE(State().CopyBoard(0)->DevEnable);
  // A box that doesn't exist is ignored: the list of device calls below has no entry for it.
  Rec().SetBoardEnabled(5, true);  // no such box
  EXPECT_TRUE(Rec().SetBoardWeb(0, false));
  // A negative answer of the device makes the command return false and log the failure. The call
  // was still made and is the last one in the list.
  Device().board_param_result = -3;
  EXPECT_FALSE(Rec().SetBoardWeb(0, true));
  EXPECT_EQ(Logged("Enable dev web fail"), 1);
  std::vector<std::vector<int>> params;
  for (const auto& call : Device().calls_named("set_board_param"))
    params.push_back({call.a, call.b, call.c});
  EXPECT_THAT(params, ElementsAre(std::vector<int>{0, kBoardParamEnable, 0},
                                  std::vector<int>{0, kBoardParamEnable, 1},
                                  std::vector<int>{0, kBoardParamWebEnable, 0},
                                  std::vector<int>{0, kBoardParamWebEnable, 1}));

  // The working times go both into the box's row and to devpro.ini, where sections count from one:
  // box 0 is [Board1].
  ABoardPro pro;
  pro.AllDayEnable = false;
  pro.TimeSec[0] = {true, "08:00:00", "18:00:00"};
  ASSERT_FALSE(Rec().SetBoardWorkingTime(0, pro));
  EXPECT_EQ(State().CopyBoard(0)->BoardPro, pro);
  const platform::IniFile devpro(rig_.home.path() / "System" / "devpro.ini");
  EXPECT_EQ(devpro.read_string("Board1", "24hoursEnable"), "0");
}

TEST_F(RecorderTest, LiveCommandsGoByChannel) {
  Start();
  // Levels are taken over as they are, but a box status is stored one higher: 2 from the device
  // becomes DevStatus 3.
  rig_.live->levels[3] = 12;
  rig_.live->box_status[1] = 2;
  Rec().ReadVoiceLevels();
  Rec().ReadBoxStatus();
  EXPECT_EQ(Ch(3).VoiceLevel, 12);
  EXPECT_EQ(Ch(1).DevStatus, 3);
  EXPECT_EQ(Rec().StartListening(2), 0);
  Rec().StopListening();
  EXPECT_EQ(Rec().StartTalking(3), 0);
  Rec().StopTalking();
  EXPECT_THAT(rig_.live->Take(), ElementsAre("listen 2", "stop listen", "talk 3", "stop talk"));
  Rec().SetClientRecordState(1, true);
  const auto states = Device().calls_named("client_state");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(std::tuple(states[0].a, states[0].b, states[0].c), std::tuple(1, 5, 1));
}

// A blank name falls back to the default with the line's number counted from one, so channel 2
// shows as 通道3; other names are trimmed. A line set to kGlobal takes the global mode, any other
// keeps its own. The longest recording is given as clock text and kept in seconds: "01:00:00" is
// 3600.
TEST_F(RecorderTest, LinePropertiesRenameTheChannelAndFollowTheGlobalMode) {
  Start();
  Settings([](core::Settings& s) { s.RecInfo.RecControlMode = start_mode::kManual; });
  struct Case {
    const char* name;
    int own_mode;
    const char* max_len;
    const char* shown;
    int mode;
    int max_seconds;
  };
  const Case cases[] = {
      {"  ", start_mode::kGlobal, "01:00:00", "通道3", start_mode::kManual, 3600},
      {" Back ", start_mode::kVoice, "00:00:30", "Back", start_mode::kVoice, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ALineProInfo line = Ch(2).LinePro;
    line.LineName = c.name;
    line.RecordStartMode = c.own_mode;
    line.MaxRecfileLen = c.max_len;
    // The same code in both rounds: the first changes it and sends it, the second finds it
    // unchanged.
    line.AuthCode = "42";
    Rec().UpdateLineProperties(2, line);
    EXPECT_EQ(Ch(2).DisplayName, c.shown);
    EXPECT_EQ(Ch(2).StartMode, c.mode);
    EXPECT_EQ(Ch(2).LinePro.MaxRecSeconds, c.max_seconds);
  }
  // Only a changed code goes to the message server.
  EXPECT_EQ(Device().calls_named("authcode").size(), 1u);

  // Channel 0 has no mode of its own and moves to voltage with the global setting. Channel 2 keeps
  // voice from the last round above.
  core::Settings edited = *State().SystemSettings.get();
  edited.RecInfo.RecControlMode = start_mode::kVoltage;
  Rec().ApplySettings(edited);
  EXPECT_EQ(Ch(0).StartMode, start_mode::kVoltage);
  EXPECT_EQ(Ch(2).StartMode, start_mode::kVoice);  // its own mode
}

// With the local account enabled and LocalLoggedIn not set, the end of the session is refused and
// a balloon is requested. Taking the request clears it, so it is shown once for each refusal. Once
// LocalLoggedIn is set, the session may end and no new request is left behind.
TEST_F(RecorderTest, TheSessionEndsOnlyWhenNobodyMustLogOutFirst) {
  Start("[LocalAccount]\nEnable=1\nClosePCWhenLogout=0\n");
  EXPECT_FALSE(Rec().MaySessionEnd());
  EXPECT_TRUE(Rec().TakeBalloonRequest());
  EXPECT_FALSE(Rec().TakeBalloonRequest());
  State().LocalLoggedIn = true;
  EXPECT_TRUE(Rec().MaySessionEnd());
  EXPECT_FALSE(Rec().TakeBalloonRequest());
}

}  // namespace
}  // namespace kelvane::core
