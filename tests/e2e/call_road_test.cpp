// One answered call on its whole road: a simulated box's line rings, gives
// its caller ID, is answered, talks and hangs up; the real device library
// streams the voice into a wave file; the engine follows the call, renames
// the file with the number, writes the record log and the call record.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/box.h"
#include "boxsim/caller_id.h"
#include "boxsim/script.h"
#include "boxsim/voice_source.h"
#include "call_road_fixture.h"
#include "core/config/time_span.h"
#include "core/config/time_texts.h"
#include "core/devices/device.h"
#include "sent_signal.h"

namespace kelvane::e2e {
namespace {

namespace fs = std::filesystem;
namespace wire = boxsim::wire;
using namespace std::chrono_literals;

constexpr int kSampleRate = 8000;

// Index in the box's received datagrams of the first command `command` for `channel`.
std::optional<std::size_t> CommandIndex(const std::vector<boxsim::Received>& received,
                                        std::uint8_t command, int channel) {
  for (std::size_t i = 0; i < received.size(); ++i) {
    const auto& c = received[i].command;
    if (c && c->command == command && c->channel == channel) return i;
  }
  return std::nullopt;
}

TEST_F(CallRoadTest, AnAnsweredCallIsRecordedRenamedLoggedAndStored) {
  StartUp({});

  // The box logged in: the main window heard of it and the log says so.
  EXPECT_EQ(board_changes_, (std::vector<std::pair<int, bool>>{{0, true}}));
  const std::string name = device_.board_text(0, core::kBoardParamName).value_or("");
  const std::string login_line = "设备1- 登录成功(" + name + "), 连接已建立";
  EXPECT_TRUE(std::any_of(log_lines_.begin(), log_lines_.end(), [&](const std::string& line) {
    return line.find(login_line) != std::string::npos;
  })) << login_line;
  EXPECT_NE(SystemLog().find(login_line), std::string::npos);

  const std::vector<std::uint8_t> sent = SweepAlaw(10);
  box().set_voice(kChannel, boxsim::VoiceSource::alaw(sent));
  boxsim::FskCallerId cid;
  cid.number = "*555#1234";
  box().run(kChannel, boxsim::Script()
                          .ring(2, 300, 500)
                          .caller_id_fsk(cid)
                          .off_hook()
                          .voice(5000)
                          .dtmf("7")
                          .on_hook());

  ASSERT_TRUE(PollUntil([this] { return Ch().RecState == core::rec_state::kRecording; }, 10s));
  const core::AChanInfo during = Ch();
  const std::string day = core::DayFolderText(during.RecStartTime);
  const std::string first_name = "3_" + core::StampText(during.RecStartTime) + "_I";
  const fs::path folder = home_.path() / "Data" / day;
  EXPECT_EQ(during.WaveFullPath, (folder / (first_name + ".wav")).string());
  EXPECT_TRUE(fs::exists(folder / (first_name + ".wav")));
  EXPECT_TRUE(during.Incoming);
  EXPECT_EQ(during.Rings, 2);

  // The session ID: system ID, the moment of the first ring, a sequence number.
  const std::string& id = during.SessionID;
  ASSERT_EQ(id.size(), 21u) << id;
  EXPECT_EQ(id.substr(0, 4), "E2E-");
  EXPECT_EQ(id.substr(4, 12), core::SessionStampText(during.FirstRingTime)) << id;
  EXPECT_EQ(id[16], '-');
  EXPECT_TRUE(std::all_of(id.begin() + 17, id.end(), [](char c) { return c >= '0' && c <= '9'; }))
      << id;

  ASSERT_TRUE(PollUntil([this] { return !Rows().empty(); }, 15s));
  EXPECT_EQ(Ch().RecState, 1);
  EXPECT_EQ(Ch().SessionID, "");

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  const CallRow& row = rows[0];
  const std::string stored = day + "/" + first_name + "_5551234.WAV";
  EXPECT_EQ(row.Chan, 3);
  EXPECT_EQ(row.CallType, core::call_type::kIncoming);
  EXPECT_EQ(row.Rings, 2);
  EXPECT_EQ(row.CallerID, "5551234");
  EXPECT_EQ(row.DTMF, "7");
  EXPECT_EQ(row.SeqID, during.SessionID);
  EXPECT_EQ(row.WaveFilePath, stored);
  EXPECT_EQ(row.StartDate, core::LocalDateText(during.RecStartTime));
  EXPECT_EQ(row.StartTime, core::LocalTimeText(during.RecStartTime));
  EXPECT_GE(row.RingSecs, 1);
  EXPECT_LE(row.RingSecs, 3);

  // Renamed with the number; the first name is gone.
  EXPECT_FALSE(fs::exists(folder / (first_name + ".wav")));
  ASSERT_TRUE(fs::exists(home_.path() / "Data" / stored));
  EXPECT_EQ(WaveFiles(), std::vector<std::string>{stored});

  // An independent decoder hears one unbroken stretch of what the box sent.
  std::string error;
  const auto samples = DecodeWithSox(home_.path() / "Data" / stored, error);
  ASSERT_TRUE(samples) << error;
  const double seconds = static_cast<double>(samples->size()) / kSampleRate;
  EXPECT_GT(seconds, 4.5);
  EXPECT_LT(seconds, 6.5);
  EXPECT_TRUE(ContiguousRunIn(*samples, sent)) << samples->size() << " samples";
  // Five seconds of talk and a key, from one engine tick to another: the
  // duration (cut to whole seconds) agrees with the audio.
  const int talk = core::TimeStrToSeconds(row.DuringTime);
  EXPECT_GE(talk, 4) << row.DuringTime;
  EXPECT_LE(talk, 6) << row.DuringTime;
  EXPECT_LT(std::abs(talk + 0.5 - seconds), 1.0) << row.DuringTime << " for " << seconds << " s";

  const std::string record_line = "3,0," + row.StartDate + "," + row.StartTime + ",5551234,7,2," +
                                  std::to_string(row.RingSecs) + "," + row.DuringTime + "," +
                                  stored + "," + row.SeqID + ",";
  EXPECT_NE(RecordLog(row.StartDate).find(record_line), std::string::npos) << record_line;

  // The stream was switched on for the recording and off after it.
  ASSERT_TRUE(box().wait_streaming(kChannel, false, 2s));
  const auto received = box().received();
  const auto on = CommandIndex(received, wire::pc::kStreamOn, kChannel);
  const auto off = CommandIndex(received, wire::pc::kStreamOff, kChannel);
  ASSERT_TRUE(on);
  ASSERT_TRUE(off);
  EXPECT_LT(*on, *off);
}

// Every line hangs up at once: the calls that end in one tick are stored
// together, and each call's row is in the file (read through a connection of
// its own) and its record-log line written before the main window hears
// that the call ended.
TEST_F(CallRoadTest, CallsThatEndTogetherAreStoredBeforeTheirEndIsReported) {
  StartUp({"", "[PlayAtStart]\nMntAtRecStart=1\n[RecLog]\nEnable=1\n"});
  std::set<int> started_lines;
  std::vector<int> ended;
  std::vector<std::string> early;
  engine_->OnChannelCallActivity = [&](int c, bool started) {
    // A line's first on-hook report, before any call, is told as an end too.
    if (started) started_lines.insert(c);
    if (started || started_lines.count(c) == 0) return;
    ended.push_back(c);
    const auto rows = Rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [c](const CallRow& r) { return r.Chan == c + 1; });
    if (row == rows.end()) {
      early.push_back("no row of line " + std::to_string(c + 1));
    } else if (RecordLog(row->StartDate).find("\n" + std::to_string(c + 1) + ",") ==
               std::string::npos) {
      early.push_back("no record-log line of line " + std::to_string(c + 1));
    }
  };
  for (int c = 0; c < 8; ++c)
    box().run(c, boxsim::Script().off_hook().voice(3500).on_hook());

  ASSERT_TRUE(PollUntil([&] { return ended.size() == 8; }, 20s)) << ended.size();
  EXPECT_TRUE(early.empty()) << early.front();
  EXPECT_EQ(Rows().size(), 8u);
}

}  // namespace
}  // namespace kelvane::e2e
