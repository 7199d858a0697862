// The event pump's budget and checks, box events and the re-entry guard.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "pump_fixture.h"

namespace kelvane::core {
namespace {

using testing::PumpTest;

// One kind of event together with the state it meets. An empty setup leaves the fixture as it is.
struct BudgetCase {
  std::string name;
  std::function<void(PumpTest&)> setup;
  DeviceEvent event;
  std::size_t left_after_one_pass;  // of 30 such events
};

// The parameter comes first: UBSan refuses a vptr that lies beyond the large fixture.
class PumpBudgetTest : public ::testing::WithParamInterface<BudgetCase>, public PumpTest {};

// 30 events of one kind: 20 passed over end the pass, handled ones do not count.
TEST_P(PumpBudgetTest, PassStopsAfterTwentyPassedOver) {
  // If all 30 events are passed over, the first pass ends after 20 and leaves 10; if they are
  // handled, it empties the queue and leaves 0. The poll that follows has a fresh budget and takes
  // the rest.
  const BudgetCase& c = GetParam();
  if (c.setup) c.setup(*this);
  for (int i = 0; i < 30; ++i)
    device_.events.push_back(c.event);
  engine_.PumpDeviceEvents();
  EXPECT_EQ(device_.events.size(), c.left_after_one_pass);
  engine_.EnginePoll();
  EXPECT_TRUE(device_.events.empty());
}

// Cases that leave 10 fail a check on the channel, the box or key detection and use up the budget.
// Cases that leave 0 do not count against it, and the unknown code is among them. The name of each
// case becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Events, PumpBudgetTest,
    ::testing::Values(
        BudgetCase{"ChannelBeyondCount", {}, {kEvChanFlagOn, 10, 1}, 10},
        BudgetCase{"NegativeChannel", {}, {kEvRing, -1, 0}, 10},
        BudgetCase{"ChannelNotRecordingType",
                   [](PumpTest& t) { t.Channel(1, [](AChanInfo& ch) { ch.ChanType = 1; }); },
                   {kEvChanFlagOn, 1, 1},
                   10},
        BudgetCase{"ChannelNotOpened",
                   [](PumpTest& t) { t.Channel(1, [](AChanInfo& ch) { ch.Opened = false; }); },
                   {kEvChanFlagOn, 1, 1},
                   10},
        // A line without key detection must not hold the queue back.
        BudgetCase{
            "KeyOnLineWithoutDtmf",
            [](PumpTest& t) { t.Channel(1, [](AChanInfo& ch) { ch.LinePro.DtmfEnable = false; }); },
            {kEvDtmf, 1, '5'},
            10},
        BudgetCase{"BoxBeyondCount", {}, {kEvBoxDisconnected, 3, 0}, 10},
        BudgetCase{"Handled", {}, {kEvChanFlagOn, 1, 1}, 0},
        BudgetCase{"UnknownCode", {}, {3, 1, 0}, 0},
        BudgetCase{"MobileChannel",
                   [](PumpTest& t) { t.Channel(1, [](AChanInfo& ch) { ch.ChanType = 5; }); },
                   {kEvChanFlagOn, 1, 1},
                   0}),
    [](const auto& info) { return info.param.name; });

// For a closed channel, both events update the line state, but only the offline event goes on to
// clear the rings. The 2 set beforehand makes the difference visible.
TEST_F(PumpTest, ClosedChannelNotesItsLineStateAndHandlesOnlyHookLoss) {
  Channel(2, [](AChanInfo& ch) {
    ch.Opened = false;
    ch.Rings = 2;
  });
  Pump({{kEvMonitorOffHook, 2, 0}});
  EXPECT_EQ(Ch(2).LineState, 1);
  EXPECT_EQ(Ch(2).Rings, 2);  // not handled further
  Pump({{kEvMonitorOffline, 2, 0}});
  EXPECT_EQ(Ch(2).LineState, 2);
  EXPECT_EQ(Ch(2).Rings, 0);  // the call-end handling ran
}

TEST_F(PumpTest, BoxLogInFillsTheBoxAndConnectsItsChannels) {
  Settings([](core::Settings& s) { s.CommonInfo.ForbidDevWebOnConn = true; });
  state_.UpdateBoard(0, [](ABoardInfo& b) { b.Comment = "Front desk"; });
  // The library now reports another name than the one the box was started with, so the check on
  // box.Name shows that it is read again at log-in.
  device_.board_texts[{0, kBoardParamName}] = "127.0.0.2";
  device_.board_ints[{0, kBoardParamChanCount}] = 4;
  // Box index 0 is also a channel that is neither open nor of a recording
  // type: the channel checks do not apply to box events.
  Channel(0, [](AChanInfo& ch) {
    ch.ChanType = 1;
    ch.Opened = false;
  });

  Pump({{kEvBoxConnected, 0, 0}});
  const ABoardInfo box = *state_.CopyBoard(0);
  EXPECT_EQ(box.Name, "127.0.0.2");
  EXPECT_EQ(box.ChanCount, 4);
  EXPECT_EQ(box.Serial, "SN0");
  EXPECT_EQ(boards_, (std::vector<std::pair<int, bool>>{{0, true}}));
  for (int c = 0; c < 4; ++c)
    EXPECT_TRUE(Ch(c).BoardConnected) << c;
  EXPECT_TRUE(Logged("设备1 [Front desk] - 登录成功(127.0.0.2), 连接已建立"));
  const auto web = device_.calls_named("set_board_param");
  // Exactly one parameter is set, switching the box's web access off as the setting asks.
  ASSERT_EQ(web.size(), 1u);
  EXPECT_EQ(web[0].b, kBoardParamWebEnable);
  EXPECT_EQ(web[0].c, 0);

  Pump({{kEvBoxDisconnected, 0, 0}});
  Pump({{kEvBoxLogoutFinished, 0, 0}});
  // Disconnecting and logging out each report the box as not connected, so false comes twice.
  EXPECT_EQ(boards_, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}, {0, false}}));
  EXPECT_FALSE(Ch(3).BoardConnected);
  EXPECT_TRUE(Logged("设备1 [Front desk] - 连接中断"));
  EXPECT_TRUE(Logged("设备1 [Front desk] - 退出登录"));
}

TEST_F(PumpTest, LoginFailureNamesItsCause) {
  device_.board_texts[{0, kBoardParamHolderAddress}] = "127.0.0.9";
  device_.board_ints[{0, kBoardParamHolderPort}] = 5000;
  // Cause 4 also names who holds the box, which is why the holder's address and port are scripted
  // above. Cause 9 has no text of its own and is logged with an empty reason.
  const std::pair<int, std::string> causes[] = {
      {2, "用户名不存在"}, {3, "密码错误"}, {4, "设备已被其它地方( 127.0.0.9:5000 )登录, 连接已满"},
      {5, "超时"},         {9, ""},
  };
  for (const auto& [cause, text] : causes) {
    Pump({{kEvBoxLoginFailed, 0, cause}});
    // The line end is part of the expected text, so nothing may follow the reason, not even for
    // cause 9.
    EXPECT_TRUE(Logged("警告\t设备1- 登录失败(127.0.0.1), 原因: " + text + "\r\n")) << cause;
  }
  // A failed log-in is not reported as a change of connection.
  EXPECT_TRUE(boards_.empty());
}

// Only the parameter -1 makes the pump fetch the waiting request and log it. With 0 the request
// stays in the queue, so its size tells whether it was fetched.
TEST_F(PumpTest, ConnectionRequestOfUnknownBoxIsLoggedOnlyForItsMark) {
  device_.conn_requests.push_back({"SN-77", "127.0.0.5", 4000});
  Pump({{kEvBoxConnRequestFailed, 0, 0}});
  EXPECT_EQ(device_.conn_requests.size(), 1u);
  Pump({{kEvBoxConnRequestFailed, 0, -1}});
  EXPECT_TRUE(device_.conn_requests.empty());
  EXPECT_TRUE(Logged("序列号匹配失败 - 序列号 SN-77, IP地址 127.0.0.5, 端口 4000"));
}

// The handler calls both entry points while the first event is being handled. They must return
// without taking anything, which leaves the second event queued, so the count inside is 1. The
// outer pass then handles that event itself, seen from the flag value 7.
TEST_F(PumpTest, HandlerCannotReenterThePump) {
  std::size_t queued_inside = 0;
  engine_.OnBoardConnectionChanged = [this, &queued_inside](int, bool) {
    engine_.EnginePoll();
    engine_.PumpDeviceEvents();
    queued_inside = device_.events.size();
  };
  Pump({{kEvBoxConnected, 0, 0}, {kEvChanFlagOn, 1, 7}});
  EXPECT_EQ(queued_inside, 1u);
  EXPECT_TRUE(device_.events.empty());
  EXPECT_EQ(Ch(1).ChanFlagValue, 7);
}

}  // namespace
}  // namespace kelvane::core
