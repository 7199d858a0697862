/*
 * Runs device start, message server start and shutdown against the scripted device library. The
 * start tests first fill device_ and write the ini files, because InitDevices reads both while it
 * runs; they then check the channel and board tables, the calls the device recorded and the system
 * log. The shutdown test begins with a recording in progress and looks mainly at the order in
 * which things are stopped.
 */
#include "core/engine/device_startup.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/engine/recording_start.h"
#include "engine_fixture.h"
#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DeviceStartupTest : public testing::EngineTest {};

// Boxes take channels one after the other: with 8 and 8, box 0 has channels 0 to 7 and box 1 has 8
// to 15. Indexes count from 0, but the names made from them count from 1, so channel 8 has the key
// "Line9".
TEST_F(DeviceStartupTest, BoxesAndChannelsAreNumberedInOrder) {
  device_.channels = 16;
  device_.board_names = {"10.0.0.1", "10.0.0.2"};
  device_.board_channels = {8, 8};
  home_.Write("tavo.ini", "[Network]\nComment2 =  upstairs \n");
  bool properties_loaded = false;
  // The callback runs when the boxes are already counted but before the channels take their shown
  // name and start mode. That is why the "Desk" and kVoice set here turn up in channel 9's
  // DisplayName and StartMode.
  InitDevices(ctx_, [&](CoreState& state) {
    properties_loaded = state.BoardTable.BoardCount.load() == 2;
    state.ChannelTable.rows[9].LinePro.LineName = "Desk";
    state.ChannelTable.rows[9].LinePro.RecordStartMode = start_mode::kVoice;
  });
  EXPECT_TRUE(properties_loaded);
  EXPECT_EQ(device_.calls_named("set_cfgfile")[0].text, (home_.path() / "tavo.ini").string());
  EXPECT_EQ(device_.calls_named("init")[0].b, 1005);
  ASSERT_EQ(state_.ChannelTable.ChannelCount.load(), 16);
  const ABoardInfo b1 = *state_.CopyBoard(1);
  EXPECT_EQ(b1.FirstChannel, 8);
  EXPECT_EQ(b1.Comment, "upstairs");
  EXPECT_EQ(b1.Serial, "SN1");
  EXPECT_EQ(state_.CopyBoard(0)->Comment, "");

  const AChanInfo ch8 = Ch(8);
  EXPECT_TRUE(ch8.Opened);
  EXPECT_EQ(ch8.BoardIndex, 1);
  EXPECT_EQ(ch8.BoardName, "10.0.0.2");
  EXPECT_EQ(ch8.LineState, line_state::kOffline);
  EXPECT_EQ(ch8.RecState, rec_state::kFree);
  EXPECT_EQ(ch8.LineKey, "Line9");
  EXPECT_EQ(ch8.DisplayName, "通道9");
  EXPECT_EQ(ch8.ChanType, kChanTypeRecording);
  EXPECT_EQ(Ch(9).DisplayName, "Desk");
  EXPECT_EQ(Ch(9).StartMode, 2);
  // Row 16 is the first beyond the 16 channels and stays unopened.
  EXPECT_FALSE(state_.ChannelTable.rows[16].Opened);
  EXPECT_EQ(BoardNameOfChannel(state_.BoardTable, 16), "");
  EXPECT_EQ(BoardIndexOfChannel(state_.BoardTable, -1), -1);

  // Only the second box connects, so the change must begin exactly at channel 8 and leave channel
  // 7 alone.
  SetBoardChannelsConnected(state_, 1, true);
  EXPECT_FALSE(Ch(7).BoardConnected);
  EXPECT_TRUE(Ch(8).BoardConnected);
  EXPECT_TRUE(Ch(15).BoardConnected);
  SetBoardChannelsConnected(state_, 2, true);  // no such box: nothing
}

// Offers more channels and boxes than the tables hold; both counts are cut to their maximum
// instead of failing the start.
TEST_F(DeviceStartupTest, LimitsOfTheTables) {
  device_.channels = 1000;
  device_.board_names.assign(120, "b");
  device_.board_channels.assign(120, 8);
  device_.board_channels[0] = -1;  // count unreadable
  InitDevices(ctx_, {});
  EXPECT_EQ(state_.ChannelTable.ChannelCount.load(), kMaxChannels);
  EXPECT_EQ(state_.BoardTable.BoardCount.load(), kMaxBoards);
  EXPECT_EQ(state_.CopyBoard(0)->ChanCount, 0);
  // An unreadable count is taken as 0 channels, so box 1 also begins at channel 0. From there box
  // 99, the last one kept, begins at 98 * 8 = 784 and ends at 791.
  EXPECT_EQ(state_.CopyBoard(1)->FirstChannel, 0);
  EXPECT_TRUE(Ch(kMaxChannels - 1).Opened);
  EXPECT_EQ(Ch(791).BoardIndex, 99);
  EXPECT_EQ(Ch(792).BoardIndex, -1);  // beyond the 100 boxes kept
  EXPECT_EQ(Ch(792).BoardName, "");
}

// Three starts that must leave no channels: a failed init with the English text file, the same
// without that file, where the built-in Chinese text is logged, and a successful init that reports
// no channels.
TEST_F(DeviceStartupTest, AFailedStartLogsTheLanguagesTextAndOpensNothing) {
  device_.init_result = -2;
  Settings([](kelvane::core::Settings& s) { s.CommonInfo.LangName = "English"; });
  home_.Write("Lang/English.ini", "[Common]\nMsg.DeviceInitError=Start-up failed (%d)!\n");
  InitDevices(ctx_, {});
  EXPECT_EQ(state_.ChannelTable.ChannelCount.load(), 0);
  EXPECT_NE(SystemLog().find("Start-up failed (-2)!"), std::string::npos);

  fs::remove(home_.path() / "Lang" / "English.ini");
  InitDevices(ctx_, {});
  EXPECT_NE(SystemLog().find("系统初始化失败(-2)!"), std::string::npos);

  device_.init_result = 0;
  device_.channels = 0;
  InitDevices(ctx_, {});
  EXPECT_EQ(state_.ChannelTable.ChannelCount.load(), 0);
}

TEST_F(DeviceStartupTest, DisabledBoxesAreReportedToTheLibrary) {
  device_.board_names = {"10.0.0.1", "10.0.0.2"};
  device_.board_channels = {2, 2};
  home_.Write("System/system.ini", "[DevEnable]\n10.0.0.2=0\n");
  InitDevices(ctx_, {});
  const auto calls = device_.calls_named("set_board_param");
  // One call in all: the enabled box at index 0 is not reported.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a, 1);
  EXPECT_EQ(calls[0].b, kBoardParamEnable);
  EXPECT_EQ(calls[0].c, 0);
}

// Only the TCP server is enabled, so no UDP start may be tried. The failing result has to reach
// the system log.
TEST_F(DeviceStartupTest, MessageServersStartWhenEnabled) {
  Settings([](kelvane::core::Settings& s) {
    s.TcpMsgServer.RunEnable = true;
    s.TcpMsgServer.LocalIP = "127.0.0.1";
  });
  device_.tcp_result = -1;
  StartMessageServers(ctx_);
  EXPECT_TRUE(device_.calls_named("start_udp").empty());
  ASSERT_EQ(device_.calls_named("start_tcp").size(), 1u);
  EXPECT_EQ(device_.calls_named("start_tcp")[0].a, 8870);
  EXPECT_NE(SystemLog().find("Start TcpServer Fail!"), std::string::npos);
}

TEST_F(DeviceStartupTest, ShutdownFinishesRecordingsThenReleasesTheLibraries) {
  StartDevices();
  state_.CurrentSequence = 77;
  ASSERT_EQ(StartRecording(ctx_, 1), StartResult::kStarted);
  Advance(10s);
  bool web_stopped = false;
  // The callback comes before any recording is terminated, which the check inside it proves.
  EngineShutdown(ctx_, [&] {
    web_stopped = true;
    EXPECT_TRUE(device_.calls_named("terminate").empty());
  });
  EXPECT_TRUE(web_stopped);
  ASSERT_EQ(store_.rows.size(), 1u);
  EXPECT_EQ(store_.rows[0].DuringTime, "00:00:10");
  EXPECT_EQ(Ch(1).RecState, 1);
  std::vector<std::string> tail;
  for (const auto& call : device_.calls())
    tail.push_back(call.name);
  // Keeps the last four calls, so whatever was recorded before the release does not matter here.
  // The device library is released first, then the two servers are stopped, and the message server
  // library goes last.
  tail.erase(tail.begin(), tail.end() - 4);
  EXPECT_EQ(tail, (std::vector<std::string>{"release", "stop_udp", "stop_tcp", "release_msgsrv"}));
  EXPECT_NE(SystemLog().find("退出程序"), std::string::npos);
  // The sequence number is saved at shutdown; it was changed only in memory above.
  EXPECT_EQ(
      platform::IniFile(state_.SystemIniPath()).read_string("SessionIDInfo", "CurrentSequence"),
      "77");
}

}  // namespace
}  // namespace kelvane::core
