// Calls that end otherwise than the answered one: the start modes, calls too
// short or forbidden to keep, a call that only rings, a box lost during a
// call, and call notes from the box.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/box.h"
#include "boxsim/script.h"
#include "boxsim/voice_source.h"
#include "call_road_fixture.h"
#include "core/config/time_span.h"
#include "core/config/time_texts.h"

namespace kelvane::e2e {
namespace {

using namespace std::chrono_literals;
using boxsim::Script;

enum class Course {
  kPlain,      // the script runs to its end
  kRingsOnly,  // nothing but rings: a missed call
  kBoxLost,    // the box stops answering during the call and comes back later
  kNotes,      // the box sends a note during the call and another after it
};

struct Variant {
  const char* name;
  std::string line;        // the channel's line properties
  std::string system_ini;  // further settings
  Script script;
  Course course = Course::kPlain;
  // The call record, when one is kept.
  bool row = true;
  int call_type = 0;
  std::string dtmf;
  // What follows "3_<start>" in the kept file's name; '' when no file stays.
  std::string file_suffix;
  std::string during;    // DuringTime; '' when it depends on the machine
  std::string log_text;  // a text the system log must hold
};

const Variant kVariants[] = {
    {"RingOnlyIsAMissedCall", "", "", Script().ring(2, 300, 500).ring_end(), Course::kRingsOnly,
     true, 2, "", "", "00:00:00", "振铃[第2次]"},
    {"TwoSecondCallIsDiscarded", "", "",
     Script().ring(1, 300, 300).off_hook().voice(2000).on_hook(), Course::kPlain, false, 0, "", "",
     "", "录音文件长度小于最小时间，已被丢弃!"},
    {"DialledKeysNameTheFile", "", "", Script().off_hook().dtmf("123").voice(3500).on_hook(),
     Course::kPlain, true, 1, "123", "_O_123.WAV", "00:00:03", "正在录音"},
    {"ForbiddenNumberDeletesTheFile", "", "[DisableRecCalleesInfo]\nCount=1\nCallee1=123\n",
     Script().off_hook().pause(300).dtmf("123").voice(1000).on_hook(), Course::kPlain, false, 0, "",
     "", "", "停止录音，原因 - 号码 123 禁止录音"},
    {"LostBoxEndsTheCall", "", "", Script().off_hook().voice_on(), Course::kBoxLost, true, 1, "",
     "_O.wav", "", "连接中断"},
    {"NotesDuringAndAfterTheCall", "", "", Script().off_hook().voice(3500).on_hook(),
     Course::kNotes, true, 1, "", "_O.wav", "00:00:03", "正在录音"},
    {"KeysStartAndStopTheRecording", "RecordStartMode=1\nRecStartKey=*1\nRecStopKey=#2\n", "",
     Script().off_hook().pause(1000).dtmf("*1").voice(3500).dtmf("#2").pause(1000).on_hook(),
     Course::kPlain, true, 1, "*1#2", "_O_x1#2.WAV", "00:00:03", "正在录音"},
    {"VoiceStartsAndStopsTheRecording", "RecordStartMode=2\n", "",
     Script().off_hook().pause(1000).voice(3500).pause(1000).on_hook(), Course::kPlain, true, 3, "",
     "_U.wav", "00:00:03", "检测到线路上的声音已消失"},
};

void PrintTo(const Variant& v, std::ostream* out) {
  *out << v.name;
}

class CallVariantTest : public CallRoadTest, public ::testing::WithParamInterface<Variant> {
 protected:
  // Whether the box got the answer that takes a note of `session`, among the
  // commands from index `from` on.
  bool NoteAccepted(const std::string& session, std::size_t from) {
    constexpr std::uint8_t kNoteAnswer = 45;
    return box()
        .wait_for(
            [&](const boxsim::Received& r) {
              return r.command && r.command->command == kNoteAnswer &&
                     r.command->channel == kChannel && r.command->param1 == 1 &&
                     r.command->text() == session;
            },
            2s, from)
        .has_value();
  }
};

TEST_P(CallVariantTest, EndsAsExpected) {
  const Variant& v = GetParam();
  StartUp({v.line, v.system_ini});
  box().set_voice(kChannel, boxsim::VoiceSource::tone(440));
  box().run(kChannel, v.script);

  core::AChanInfo seen;
  if (v.course == Course::kRingsOnly) {
    ASSERT_TRUE(PollUntil([this] { return box().script_done(kChannel) && Ch().Rings == 2; }, 10s));
    seen = Ch();
    EXPECT_EQ(seen.RecState, core::rec_state::kFree);
    // Skip most of the quiet wait; the rule counts whole seconds since the last ring.
    clock_.skip(8s);
    auto quiet_tick = tick_started_;
    ASSERT_TRUE(PollUntil(
        [&] {
          if (!Rows().empty()) return true;
          quiet_tick = tick_started_;
          return false;
        },
        5s));
    EXPECT_GT(clock_.now() - seen.LastRingTime, 9s);
    EXPECT_LT(quiet_tick - seen.LastRingTime, 10s);
    EXPECT_EQ(Ch().Rings, 0);
  } else if (v.row) {
    ASSERT_TRUE(PollUntil([this] { return Ch().RecState == core::rec_state::kRecording; }, 10s));
    seen = Ch();
  }

  if (v.course == Course::kBoxLost) {
    box().lose();
    ASSERT_TRUE(PollUntil([this] { return !Rows().empty() && !Ch().BoardConnected; }, 15s));
    EXPECT_EQ(board_changes_.back(), (std::pair<int, bool>{0, false}));
    EXPECT_EQ(Ch().LineState, 2);
    EXPECT_EQ(Ch().RecState, 1);
    box().come_back();
    ASSERT_TRUE(PollUntil([this] { return Ch().BoardConnected; }, 30s));
    EXPECT_EQ(board_changes_.back(), (std::pair<int, bool>{0, true}));
    // The line is still off hook: the call goes on in a new recording.
    ASSERT_TRUE(PollUntil([this] { return Ch().RecState == core::rec_state::kRecording; }, 10s));
    EXPECT_NE(Ch().WaveFullPath, seen.WaveFullPath);
  }
  if (v.course == Course::kNotes) {
    box().send_note(kChannel, seen.SessionID, "during the call");
    ASSERT_TRUE(PollUntil([this] { return Ch().Note == "during the call"; }, 5s));
    EXPECT_TRUE(NoteAccepted(seen.SessionID, 0));
  }
  if (v.course == Course::kPlain || v.course == Course::kNotes) {
    ASSERT_TRUE(PollUntil(
        [this] {
          const core::AChanInfo ch = Ch();
          return box().script_done(kChannel) && ch.LineState == core::line_state::kOnHook &&
                 ch.RecState == core::rec_state::kFree;
        },
        15s));
  }

  EXPECT_NE(SystemLog().find(v.log_text), std::string::npos) << v.log_text;
  const auto rows = Rows();
  if (!v.row) {
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(WaveFiles().empty());
    return;
  }
  ASSERT_EQ(rows.size(), 1u);
  const CallRow& row = rows[0];
  EXPECT_EQ(row.Chan, 3);
  EXPECT_EQ(row.CallType, v.call_type);
  EXPECT_EQ(row.DTMF, v.dtmf);
  EXPECT_EQ(row.SeqID, seen.SessionID);
  if (!v.during.empty()) {
    // Real time: a loaded machine may add up to a second between the events.
    const int during = core::TimeStrToSeconds(row.DuringTime);
    EXPECT_GE(during, core::TimeStrToSeconds(v.during)) << row.DuringTime;
    EXPECT_LE(during, core::TimeStrToSeconds(v.during) + 1) << row.DuringTime;
  }
  if (v.file_suffix.empty()) {
    // A missed call names the moment of its first ring and has no file.
    EXPECT_EQ(row.Rings, 2);
    EXPECT_EQ(row.WaveFilePath, "3_" + core::StampText(seen.FirstRingTime));
    EXPECT_TRUE(WaveFiles().empty());
  } else {
    const std::string stored = core::DayFolderText(seen.RecStartTime) + "/3_" +
                               core::StampText(seen.RecStartTime) + v.file_suffix;
    EXPECT_EQ(row.WaveFilePath, stored);
    std::vector<std::string> files{stored};
    if (v.course == Course::kBoxLost) {
      files.push_back(
          std::filesystem::relative(Ch().WaveFullPath, home_.path() / "Data").generic_string());
      std::sort(files.begin(), files.end());
    }
    EXPECT_EQ(WaveFiles(), files);
  }

  if (v.course == Course::kNotes) {
    EXPECT_EQ(row.CNote, "during the call");
    const std::size_t from = box().received_count();
    box().send_note(kChannel, seen.SessionID, "after the call");
    EXPECT_TRUE(PollUntil([this] { return Rows().at(0).CNote == "after the call"; }, 5s));
    EXPECT_TRUE(NoteAccepted(seen.SessionID, from));
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, CallVariantTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::e2e
