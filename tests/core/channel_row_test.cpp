/*
 * Pins how the state of one channel becomes a display row. BuildChannelRow gets a channel, a pause
 * flag, a time, options and texts, and the tests compare the image, caption and cells it returns.
 * Rows are built through the Row helper, so a test only fills in an AChanInfo and sometimes the
 * options. The time passed in is a constant, which makes lengths exact. The last test covers board
 * captions and box status mapping, which need no row.
 */
#include "core/views/channel_row.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/message_texts.h"

namespace kelvane::core {
namespace {

using namespace std::chrono_literals;

// Positions in ChannelRow::Cells. Cells 0 to 6 have no constant, because the names test compares
// them as one block.
constexpr std::size_t kLength = 7;
constexpr std::size_t kRecState = 8;
constexpr std::size_t kStartMode = 9;
constexpr std::size_t kDeviceIP = 10;
constexpr std::size_t kNote = 11;

// Start times are written as offsets from this instant, so the expected length texts do not depend
// on the real clock.
const DateTime kNow = DateTime(1'700'000'000s);
const MessageTexts kTexts = MessageTexts::Defaults();

std::string Text(TextId id) {
  return kTexts[id];
}

// The channel index is fixed at 2 and the row shows it counted from one, which is why the number
// cell reads "3". The paused argument concerns the device and marks its address cell; a paused
// recording is the separate RecPaused field of the channel.
ChannelRow Row(const AChanInfo& ch, ChannelRowOptions options = {}, bool paused = false) {
  return BuildChannelRow(2, ch, paused, kNow, options, kTexts);
}

// Every start mode, line state, direction, box link and record state: the
// voltage mode (and a mode outside 1..5) follows the line; the other modes
// show the box link and the recording.
TEST(ChannelRowTest, ImageAndStartModeFollowModeLineDirectionAndBox) {
  // [line state][incoming] for the voltage mode.
  constexpr std::int32_t kByLine[3][2] = {{0, 3}, {1, 4}, {2, 2}};
  // The index is the mode number, so the order of the texts must stay 0 to 5.
  const std::vector<std::string> mode_texts = {
      Text(TextId::StartModeVolControl), Text(TextId::StartModeKeyControl),
      Text(TextId::StartModeVoxControl), Text(TextId::StartModeManualControl),
      Text(TextId::StartModeWPControl),  Text(TextId::StartModeTRControl)};
  for (int mode : {0, 1, 2, 3, 4, 5, 6, -1}) {
    for (int line : {0, 1, 2}) {
      for (bool incoming : {false, true}) {
        for (bool connected : {false, true}) {
          for (int rec : {1, 2}) {
            AChanInfo ch;
            ch.StartMode = mode;
            ch.LineState = line;
            ch.Incoming = incoming;
            ch.BoardConnected = connected;
            ch.RecState = rec;
            const ChannelRow row = Row(ch);
            SCOPED_TRACE(testing::Message() << "mode " << mode << " line " << line << " in "
                                            << incoming << " box " << connected << " rec " << rec);
            // Modes 0, 6 and -1 take this branch. Mode 6 on line state 1 with an incoming call
            // gives kByLine[1][1], image 4.
            const bool by_line = mode < 1 || mode > 5;
            // A missing box link outranks the recording: mode 3 without a link shows 6 for both
            // record states, and with a link it shows 7 while recording and 5 otherwise.
            const int image = by_line ? kByLine[line][incoming] : !connected ? 6 : rec == 2 ? 7 : 5;
            EXPECT_EQ(row.Image, image);
            // Modes 6 and -1 share the images of mode 0 but not its text; their mode cell stays
            // empty.
            EXPECT_EQ(row.Cells[kStartMode], mode >= 0 && mode <= 5 ? mode_texts[mode] : "");
            EXPECT_EQ(row.Cells[0], "3");
          }
        }
      }
    }
  }
}

// The off-hook time is the same for every case, while rec_start varies, so the expected text
// reveals which of the two the length was counted from.
struct LengthCase {
  int mode;
  int line;
  int rec;
  int chan_type;
  bool mobile_connected;
  DateTime rec_start;
  std::string expected;
};

TEST(ChannelRowTest, DurationCountsFromOffHookOrRecordStartByMode) {
  // 65 seconds read as 00:01:05 and 3725 seconds (3600 + 120 + 5) as 01:02:05, so the two sources
  // cannot be confused.
  const DateTime off_hook = kNow - 65s;
  const DateTime rec_start = kNow - 3725s;
  // In the last two cases 90000 seconds are one day plus 3600, shown as 01:00:00, and a start 5
  // seconds ahead of the clock gives zero rather than a negative length.
  const std::vector<LengthCase> cases = {
      {0, 1, 2, 3, false, rec_start, "00:01:05"},      // voltage: from the off-hook
      {0, 0, 1, 3, false, rec_start, ""},              // on hook
      {0, 2, 1, 3, false, rec_start, ""},              // offline
      {0, 1, 1, 5, false, rec_start, ""},              // mobile, not yet connected
      {0, 1, 1, 5, true, rec_start, "00:01:05"},       // mobile, connected
      {9, 1, 1, 3, false, rec_start, "00:01:05"},      // unknown mode counts as voltage
      {3, 1, 2, 3, false, rec_start, "01:02:05"},      // manual: from the record start
      {3, 1, 1, 3, false, rec_start, ""},              // manual, not recording
      {5, 0, 2, 3, false, kNow - 90000s, "01:00:00"},  // whole days are not shown
      {2, 0, 2, 3, false, kNow + 5s, "00:00:00"},      // clock set back
  };
  for (const LengthCase& c : cases) {
    AChanInfo ch;
    ch.StartMode = c.mode;
    ch.LineState = c.line;
    ch.RecState = c.rec;
    ch.ChanType = c.chan_type;
    ch.Connected = c.mobile_connected;
    ch.OffHookTime = off_hook;
    ch.RecStartTime = c.rec_start;
    ch.BoardConnected = true;
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " line " << c.line);
    EXPECT_EQ(Row(ch).Cells[kLength], c.expected);
  }
}

TEST(ChannelRowTest, RecordStateText) {
  struct Case {
    int rec;
    int paused;
    bool enabled;
    TextId expected;
  };
  // A pause outranks the recording text. RecordEnable decides between free and disabled for a
  // channel that is not recording.
  for (const Case& c : std::vector<Case>{{2, 0, true, TextId::RecStateRecording},
                                         {2, 1, true, TextId::LogDevicePaused},
                                         {1, 0, true, TextId::RecStateFree},
                                         {1, 0, false, TextId::RecStateDisabled}}) {
    AChanInfo ch;
    ch.RecState = c.rec;
    ch.RecPaused = c.paused;
    ch.LinePro.RecordEnable = c.enabled;
    EXPECT_EQ(Row(ch).Cells[kRecState], Text(c.expected));
  }
}

// Boxes that decide the recording themselves: the box's status and channel flag.
TEST(ChannelRowTest, BoxControlledChannelsFollowTheBoxStatusAndFlag) {
  struct Case {
    bool connected;
    int status;
    int flag;
    int image;
    std::string rec_state;
    std::string mode;
    std::string length;
  };
  const std::string rec = Text(TextId::RecStateRecording);
  const std::string free = Text(TextId::RecStateFree);
  // The flag selects between recording and free and, when set, starts the length at ChanFlagTime.
  // Without a link the state and mode cells are empty, yet the length still runs. Status 7 names
  // no mode, so its text is empty while image 5 remains.
  const std::vector<Case> cases = {
      {false, 0, 1, 6, "", "", "00:00:42"},
      {true, 0, 0, 1, free, Text(TextId::StartModeVolControl), ""},
      {true, 2, 1, 7, rec, Text(TextId::StartModeVoxControl), "00:00:42"},
      {true, 3, 0, 5, free, Text(TextId::StartModeManualControl), ""},
      {true, 7, 0, 5, free, "", ""},
  };
  for (const Case& c : cases) {
    AChanInfo ch;
    ch.BoardConnected = c.connected;
    ch.DevStatus = c.status;
    ch.ChanFlag = c.flag;
    ch.ChanFlagTime = kNow - 42s;
    // The channel's own mode is manual, so a mode text taken from it instead of the box status
    // would fail for statuses 0 and 2.
    ch.LineState = line_state::kOffHook;
    ch.StartMode = start_mode::kManual;
    // The first option, 1, selects the box-controlled rules; the default Row call leaves it unset.
    const ChannelRow row = Row(ch, {1, false});
    SCOPED_TRACE(testing::Message() << "status " << c.status << " flag " << c.flag);
    EXPECT_EQ(row.Image, c.image);
    EXPECT_EQ(row.Cells[kRecState], c.rec_state);
    EXPECT_EQ(row.Cells[kStartMode], c.mode);
    EXPECT_EQ(row.Cells[kLength], c.length);
  }
}

TEST(ChannelRowTest, NamesCaptionNoteAndDeviceCells) {
  AChanInfo ch;
  ch.LinePro.LineName = "Sales";
  ch.LinePro.AgentID = "A7";
  ch.LinePro.AgentName = "Ann";
  ch.LinePro.Comment = "desk";
  ch.Rings = 0;
  ch.CallerID = "555";
  ch.Dialled = "12#";
  ch.BoardName = "127.0.0.9";
  ch.VoiceLevel = 17;
  ch.ClientIP = "127.0.0.3";
  ch.ClientPort = 4100;

  ChannelRow row = Row(ch);
  EXPECT_EQ(row.Caption, "3");  // no display name: the channel number
  // Zero rings give an empty cell, not "0".
  EXPECT_EQ(std::vector<std::string>(row.Cells.begin(), row.Cells.begin() + 7),
            (std::vector<std::string>{"3", "Sales", "A7", "Ann", "", "555", "12#"}));
  EXPECT_EQ(row.Cells[kDeviceIP], "127.0.0.9");
  EXPECT_EQ(row.Cells[kNote], "desk[127.0.0.3:4100]");

  ch.DisplayName = "Front";
  ch.Rings = 2;
  // The second option adds the voice level to the caption and the note, and the third argument
  // marks the device address as paused.
  row = Row(ch, {0, true}, true);
  EXPECT_EQ(row.Caption, "Front: 17");
  EXPECT_EQ(row.Cells[4], "2");
  EXPECT_EQ(row.Cells[kDeviceIP], "127.0.0.9 (" + Text(TextId::LogDevicePaused) + ")");
  EXPECT_EQ(row.Cells[kNote], "desk[127.0.0.3:4100] (17)");

  ch.LinePro.Comment.clear();
  ch.ClientIP.clear();
  // With neither comment nor client address the level stands alone without parentheses, and the
  // port that is still set is not shown.
  EXPECT_EQ(Row(ch, {0, true}).Cells[kNote], "17");
}

TEST(ChannelRowTest, BoardCaptionAndBoxStatus) {
  ABoardInfo board;
  board.Name = "127.0.0.5";
  board.Comment = "Floor 2";
  // True asks for the board name even though a comment exists. False prefers the comment and falls
  // back to the name when it is empty.
  EXPECT_EQ(BoardCaption(board, true, kTexts), "127.0.0.5");
  EXPECT_EQ(BoardCaption(board, false, kTexts), "Floor 2");
  board.DevEnable = false;
  board.Comment.clear();
  EXPECT_EQ(BoardCaption(board, false, kTexts),
            "127.0.0.5 (" + Text(TextId::LogDevicePaused) + ")");

  // Pairs of input and expected output. 1 and 2 move up by one; the other tested values, including
  // -1, become 0.
  const int kStatus[][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 0}, {-1, 0}};
  for (const auto& [in, out] : kStatus)
    EXPECT_EQ(MapBoxStatus(in), out) << in;
}

}  // namespace
}  // namespace kelvane::core
