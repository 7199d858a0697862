// The live view against the core's state and a fake device library.
#include "state_frame.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "channel_list_model.h"
#include "core/access/local_rights.h"
#include "core/config/language_file.h"
#include "core/recorder/recorder.h"
#include "core/views/channel_row.h"
#include "dev_pro_form.h"
#include "language_applier.h"
#include "qt_text.h"
#include "recorder_rig.h"

namespace kelvane::desktop {
namespace {

using core::AChanInfo;

std::string DefaultText(core::TextId id) {
  return std::string(core::TextDefault(id));
}

// Two boxes of four channels started by the recorder on fake libraries; the
// live calls go to a journal.
class StateFrameTest : public ::testing::Test {
 protected:
  // The fake library must be described before SetUp starts the devices. The board sizes add up to
  // the channel count: channels 0 to 3 are on box 0 and 4 to 7 on box 1.
  StateFrameTest() {
    device_.channels = 8;
    device_.board_names = {"127.0.0.1", "127.0.0.2"};
    device_.board_channels = {4, 4};
  }

  void SetUp() override {
    recorder_.StartDevices();
    ASSERT_EQ(state_.ChannelTable.ChannelCount.load(), 8);
    state_.logs.SetOnCoreLogLine([this](const std::string& line) { log_.push_back(line); });
  }

  // The frame is built at the first call, so a test can change settings or login state beforehand
  // and have the frame start from them. ShowMessage is set before InitFrame so that messages land
  // in messages_.
  TStateFrame& Frame() {
    if (!frame_) {
      frame_ = std::make_unique<TStateFrame>(recorder_);
      frame_->ShowMessage = [this](const QString&, const QString& text) {
        messages_.push_back(ToUtf8(text));
      };
      frame_->InitFrame();
      frame_->StartRefresh();
    }
    return *frame_;
  }
  QTreeView* Tree() { return Frame().findChild<QTreeView*>(QStringLiteral("lvDevState")); }
  QListWidget* Boards() { return Frame().findChild<QListWidget*>(QStringLiteral("lvBoards")); }
  QToolButton* Button(const char* name) {
    return Frame().findChild<QToolButton*>(QLatin1String(name));
  }

  // Replaces the earlier selection. Whole rows are selected, from the first to the last model
  // column, as a user's click on a row would do.
  void Select(std::initializer_list<int> channels) {
    QItemSelection selection;
    ChannelListModel& model = Frame().Model();
    for (int c : channels)
      selection.select(model.index(c, 0), model.index(c, model.columnCount() - 1));
    Tree()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  }
  template <class F>
  void Channel(int c, F&& change) {
    // A failed ASSERT here returns only from this helper; the test goes on with its next line.
    ASSERT_TRUE(state_.UpdateChannel(c, std::forward<F>(change)));
  }
  template <class F>
  void Settings(F&& change) {
    state_.SystemSettings.update(std::forward<F>(change));
  }
  // Gives a snapshot: changes made to the channel afterwards don't show in it. The channel must
  // exist, as the result is dereferenced unchecked.
  AChanInfo Ch(int c) { return *state_.CopyChannel(c); }
  void Line(int c, int state) {
    Channel(c, [state](AChanInfo& ch) { ch.LineState = state; });
  }
  // The device calls of `name` since the last look, as "a b c".
  std::vector<std::string> Take(const std::string& name) {
    // The mark moves past the calls of other names too, so those are lost to a later Take. After
    // Take("client_state"), for example, an earlier "set_board_param" call can no longer be
    // fetched.
    std::vector<std::string> seen;
    const auto calls = device_.calls();
    for (std::size_t i = taken_; i < calls.size(); ++i) {
      if (calls[i].name == name)
        seen.push_back(std::to_string(calls[i].a) + " " + std::to_string(calls[i].b) + " " +
                       std::to_string(calls[i].c));
    }
    taken_ = calls.size();
    return seen;
  }
  void Key(QEvent::Type type, bool repeat) {
    QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
    // sendEvent delivers the event before it returns, so a test can look at the journal straight
    // away.
    QCoreApplication::sendEvent(Tree(), &event);
  }
  QString Cell(int row, std::string_view column) {
    // Model column 0 comes before the configurable ones, hence the + 1. A hidden column has index
    // -1 and would read column 0 here, so ask only for shown columns.
    const int sub = Frame().ColumnIndexOf(column);
    return Frame().Model().index(row, sub + 1).data().toString();
  }

  // The references below point into the rig, so it has to be declared first. Members are destroyed
  // in reverse order, which also makes frame_ go before the recorder it was built on.
  core::testing::RecorderRig rig_;
  core::CoreState& state_ = *rig_.state;
  core::testing::FakeDevice& device_ = *rig_.device;
  core::testing::FakeLiveControl& live_ = *rig_.live;
  core::Recorder& recorder_ = *rig_.recorder;
  platform::ManualClock& clock_ = rig_.clock;
  std::size_t taken_ = 0;
  std::unique_ptr<TStateFrame> frame_;
  std::vector<std::string> messages_;
  std::vector<std::string> log_;
};

using Journal = std::vector<std::string>;

TEST_F(StateFrameTest, FollowMonitorStaysOnTheFirstCallAndMovesWhenItEnds) {
  TStateFrame& frame = Frame();
  // Channels run from 0 to 7, so 8 is the first number past the end. Both it and -1 are refused
  // with -1 and no device call.
  EXPECT_EQ(frame.FollowMonitor(8, true), -1);
  EXPECT_EQ(frame.FollowMonitor(-1, false), -1);

  Line(1, 1);
  EXPECT_EQ(frame.FollowMonitor(1, true), 0);
  EXPECT_EQ(live_.Take(), Journal({"listen 1"}));
  Line(3, 1);
  frame.FollowMonitor(3, true);
  // Channel 3 becomes busy while 1 is still being followed. The monitor does not jump, but the
  // call is picked up later if it still lasts.
  EXPECT_EQ(live_.Take(), Journal{});
  EXPECT_EQ(frame.MonitoredChannel(), 1);

  Line(1, 0);
  frame.FollowMonitor(1, false);
  // The end of call 1 makes the frame look for another busy line. Channel 3 still has LineState 1,
  // so listening moves there, and the old listening is stopped first.
  EXPECT_EQ(live_.Take(), Journal({"stop listen", "listen 3"}));
  EXPECT_EQ(frame.MonitoredChannel(), 3);
  EXPECT_EQ(frame.Model().Listened(), 3);
  EXPECT_TRUE(Button("btnStopMon")->isEnabled());

  Line(3, 0);
  frame.FollowMonitor(3, false);
  // No line is busy any more, so listening just stops and nothing takes its place.
  EXPECT_EQ(live_.Take(), Journal({"stop listen"}));
  EXPECT_EQ(frame.MonitoredChannel(), -1);
  EXPECT_FALSE(Button("btnStopMon")->isEnabled());
}

// Push-to-talk by the button and by the space key (whose held-down repeats
// arrive as press/release pairs): listening pauses and comes back on release.
TEST_F(StateFrameTest, TalkingOnSevenWhileListeningToFiveResumesFiveOnRelease) {
  Settings([](core::Settings& s) { s.FuncControl.MicFunc = true; });
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "space key" : "button");
    Select({5});
    Frame().Listen();
    // In the second round the frame is still listening to 5 from the first round's release. Listen
    // starts it again all the same, so the journal is alike in both rounds.
    EXPECT_EQ(live_.Take(), Journal({"listen 5"}));
    Select({7});
    if (by_key)
      Key(QEvent::KeyPress, false);
    else
      Button("btnMicTalk")->pressed();
    // Talking starts before listening stops. That order lets a failed talk leave the listening
    // untouched.
    EXPECT_EQ(live_.Take(), Journal({"talk 7", "stop listen"}));
    EXPECT_EQ(Frame().Model().Talking(), 7);
    // Channel 5 stays marked as listened while its sound is paused; this is what the release goes
    // back to.
    EXPECT_EQ(Frame().Model().Listened(), 5);
    if (by_key) {
      for (int n = 0; n < 3; ++n) {
        Key(QEvent::KeyRelease, true);
        Key(QEvent::KeyPress, true);
      }
      // Three release and press pairs flagged as repeats cause no device call. Without that check
      // the talk would stop and restart for as long as the key is held. Only the release without
      // the flag ends it.
      EXPECT_EQ(live_.Take(), Journal{});
      Key(QEvent::KeyRelease, false);
    } else {
      Button("btnMicTalk")->released();
    }
    EXPECT_EQ(live_.Take(), Journal({"stop talk", "listen 5"}));
    EXPECT_FALSE(Frame().MicTalking());
    EXPECT_EQ(Frame().Model().Talking(), -1);
    EXPECT_EQ(Frame().MonitoredChannel(), 5);
  }
}

TEST_F(StateFrameTest, WithoutASelectedChannelNothingStarts) {
  Settings([](core::Settings& s) {
    s.FuncControl.MicFunc = true;
    s.CommonInfo.AppFuncType = 0;
  });
  int edits = 0;
  Frame().EditLineProperties = [&edits](int) { ++edits; };
  // Channel 2 is put in manual mode so that the missing selection is the only thing that keeps
  // RecordSelected from starting it.
  Channel(2, [](AChanInfo& ch) { ch.StartMode = core::start_mode::kManual; });
  Frame().Listen();
  Frame().StartTalk();
  Key(QEvent::KeyPress, false);
  Key(QEvent::KeyRelease, false);
  // The signal names row 2, yet nothing is selected: the double-click acts on the selection and
  // not on the index it carries.
  Tree()->doubleClicked(Frame().Model().index(2, 0));
  Frame().EditSelectedLine();
  Frame().RecordSelected();
  EXPECT_EQ(live_.Take(), Journal{});
  EXPECT_EQ(edits, 0);
  EXPECT_TRUE(device_.calls_named("record").empty());
  EXPECT_FALSE(Button("btnMonitor")->isEnabled());
  EXPECT_FALSE(Button("btnSetPro")->isEnabled());

  // A double-click on a selected channel listens to it.
  Select({2});
  EXPECT_TRUE(Button("btnMonitor")->isEnabled());
  Tree()->doubleClicked(Frame().Model().index(2, 0));
  EXPECT_EQ(live_.Take(), Journal({"listen 2"}));
}

TEST_F(StateFrameTest, AFailedListenOrTalkShowsTheFailureAndChangesNothing) {
  Select({4});
  live_.listen_result = -1;
  live_.talk_result = -1;
  Frame().Listen();
  Frame().StartTalk();
  // One message for the failed listen and one for the failed talk.
  EXPECT_EQ(messages_, std::vector<std::string>(2, DefaultText(core::TextId::LogOperationFail)));
  EXPECT_EQ(Frame().MonitoredChannel(), -1);
  EXPECT_FALSE(Frame().MicTalking());
}

TEST_F(StateFrameTest, RefreshReportsOnlyChangedCellsAndUnchangedPassesNothing) {
  TStateFrame& frame = Frame();
  QSignalSpy changes(&frame.Model(), &QAbstractItemModel::dataChanged);
  frame.RefreshStates();
  EXPECT_EQ(changes.count(), 8);  // first pass fills every row
  changes.clear();
  frame.RefreshStates();
  // Nothing changed since the pass before, so no signal may be sent. A view that repainted all
  // rows on each timer tick would fail here.
  EXPECT_EQ(changes.count(), 0);

  live_.levels[3] = 12;  // not shown while voice values are hidden
  Channel(2, [](AChanInfo& ch) { ch.Rings = 2; });
  frame.RefreshStates();
  ASSERT_EQ(changes.count(), 1);
  const auto from = changes[0][0].value<QModelIndex>();
  const auto to = changes[0][1].value<QModelIndex>();
  const int rings = frame.ColumnIndexOf(core::mon_column::kRings) + 1;
  // The changed range must be the one cell in row 2: its top left and bottom right corners are the
  // same index. The new level of channel 3 adds no signal.
  EXPECT_EQ(std::tuple(from.row(), from.column(), to.row(), to.column()),
            std::tuple(2, rings, 2, rings));
  EXPECT_EQ(Cell(2, core::mon_column::kRings), QStringLiteral("2"));
  // The level is still stored in the channel although its column shows nothing.
  EXPECT_EQ(Ch(3).VoiceLevel, 12);

  // The remote-controlled mode tells the message server on every pass.
  Channel(6, [](AChanInfo& ch) { ch.StartMode = core::start_mode::kVoiceRemote; });
  // Drops the calls made so far, so that the two passes below are counted alone.
  Take("client_state");
  frame.RefreshStates();
  frame.RefreshStates();
  EXPECT_EQ(Take("client_state"), Journal({"6 5 0", "6 5 0"}));
}

// A page built before any box was configured gets the rows and boxes of a
// device library started later, at its next refresh.
TEST_F(StateFrameTest, ALibraryStartedAfterThePageGetsItsRowsAndBoxes) {
  TStateFrame& frame = Frame();
  const int boards = state_.BoardTable.BoardCount.load();
  // Frame() has already built the lists for 8 channels. Setting the counts to zero and building
  // again gives the empty page that a start without boxes would have.
  state_.ChannelTable.ChannelCount.store(0);
  state_.BoardTable.BoardCount.store(0);
  frame.BuildLists();
  auto* boxes = frame.findChild<QListWidget*>(QStringLiteral("lvBoards"));
  ASSERT_NE(boxes, nullptr);
  ASSERT_EQ(frame.Model().rowCount(), 0);
  ASSERT_EQ(boxes->count(), 0);

  state_.ChannelTable.ChannelCount.store(8);
  state_.BoardTable.BoardCount.store(boards);
  // The refresh itself has to notice that the counts no longer match the lists; BuildLists is not
  // called again here.
  frame.RefreshStates();
  EXPECT_EQ(frame.Model().rowCount(), 8);
  EXPECT_EQ(boxes->count(), boards);
}

TEST_F(StateFrameTest, AColumnChangeKeepsTheListenedChannel) {
  Select({2});
  Frame().Listen();
  core::AMonColumnsInfo set = core::DefaultMonColumns();
  set.ShownCount = 3;
  ASSERT_FALSE(state_.SaveMonColumns(set));
  Frame().RebuildColumns();
  // Three shown columns plus the fixed column 0 make four. The shown ones have the indexes 0 to 2,
  // so kAgentID at 2 sits in model column 3, and the hidden kNote gives -1.
  EXPECT_EQ(Frame().Model().columnCount(), 4);
  EXPECT_EQ(Frame().MonitoredChannel(), 2);
  // The listening icon has to survive the rebuild too, not only the frame's channel number.
  EXPECT_FALSE(Frame().Model().index(2, 1).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(Frame().ColumnIndexOf(core::mon_column::kNote), -1);
  EXPECT_EQ(Frame().ColumnIndexOf(core::mon_column::kAgentID), 2);
}

TEST_F(StateFrameTest, ManualRecordingStartsOnlyInManualModeAndStopFilesTheCall) {
  Channel(2, [](AChanInfo& ch) { ch.StartMode = core::start_mode::kManual; });
  Channel(3, [](AChanInfo& ch) { ch.StartMode = core::start_mode::kVoltage; });
  Select({2, 3});
  Frame().RecordSelected();
  // Both channels are selected, but only channel 2 is in manual mode. Channel 3 is passed over
  // without stopping the command for the other.
  ASSERT_EQ(device_.calls_named("record").size(), 1u);
  EXPECT_EQ(device_.calls_named("record")[0].a, 2);
  EXPECT_EQ(Ch(2).RecState, 2);
  EXPECT_FALSE(Ch(2).SessionID.empty());
  EXPECT_EQ(Ch(3).RecState, 1);

  Frame().RefreshStates();
  // The rig's clock moves only when told to. 5000 milliseconds become the five seconds shown in
  // the length cell, however long the test really takes.
  clock_.advance(5000);
  Frame().RefreshStates();
  EXPECT_EQ(Cell(2, core::mon_column::kLength), QStringLiteral("00:00:05"));

  // The number is set during the recording. Stopping must file it with the call before clearing it
  // from the channel, which the checks below see as "555" in the record and "" in the channel.
  Channel(2, [](AChanInfo& ch) { ch.CallerID = "555"; });
  Frame().StopSelected();
  EXPECT_EQ(device_.calls_named("terminate").size(), 1u);
  EXPECT_EQ(Ch(2).RecState, 1);
  EXPECT_EQ(Ch(2).CallerID, "");
  const auto records = rig_.CallRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].CallerID, "555");
  Frame().RefreshStates();
  EXPECT_EQ(Cell(2, core::mon_column::kLength), QString());
}

// The changing actions, stopping a recording among them, need the local-rights rule.
TEST_F(StateFrameTest, LocalRightsGuardTheChangingActions) {
  struct Case {
    bool protection;
    bool logged_in;
    int role;
    bool allowed;
  };
  // With protection off, login and role don't matter. With it on, a login is needed and the role
  // must be 0: the second case has role 0 but no login and is refused, the third is logged in with
  // role 1 and is refused as well.
  for (const Case& c : std::vector<Case>{{false, false, 1, true},
                                         {true, false, 0, false},
                                         {true, true, 1, false},
                                         {true, true, 0, true}}) {
    SCOPED_TRACE(::testing::Message() << c.protection << c.logged_in << c.role);
    Settings([&c](core::Settings& s) { s.LocalAccount.Enable = c.protection; });
    state_.LocalLoggedIn = c.logged_in;
    state_.LocalOperatorRole = c.role;
    int box_edits = 0;
    Frame().EditDeviceProperties = [&box_edits](int) { ++box_edits; };
    Boards()->setCurrentRow(1);
    Frame().EnableOrDisableDev(1);
    Frame().SetBoardWeb(false);
    Frame().EditSelectedBoard();
    // When allowed, the first call comes from pausing box 1 and the second from
    // SetBoardWeb(false), in the order they were made. When refused, the library must not be
    // called at all.
    EXPECT_EQ(Take("set_board_param"), c.allowed ? Journal({"1 1109 0", "1 1107 0"}) : Journal{});
    EXPECT_EQ(box_edits, c.allowed ? 1 : 0);
    // An allowed round has just paused the box. It is enabled again so that the next round's call
    // pauses it too and does not switch it on.
    state_.UpdateBoard(1, [](core::ABoardInfo& b) { b.DevEnable = true; });

    // A refused stop leaves the channel recording from the round before, so the state is set back
    // to 1 or the next RecordSelected would not begin from an idle line.
    Channel(2, [](AChanInfo& ch) {
      ch.StartMode = core::start_mode::kManual;
      ch.RecState = 1;
    });
    Select({2});
    // Started while protection is off.
    Settings([](core::Settings& s) { s.LocalAccount.Enable = false; });
    Frame().RecordSelected();
    ASSERT_EQ(Ch(2).RecState, 2);
    Settings([&c](core::Settings& s) { s.LocalAccount.Enable = c.protection; });
    ASSERT_EQ(core::LocalChangesAllowed(state_), c.allowed);
    // The fake keeps its calls across the rounds, so only the difference belongs to this one.
    const std::size_t stops = device_.calls_named("terminate").size();
    Frame().StopSelected();
    EXPECT_EQ(device_.calls_named("terminate").size() - stops, c.allowed ? 1u : 0u);
    EXPECT_EQ(Ch(2).RecState, c.allowed ? 1 : 2);
  }
}

// Record and Stop recording are offered only where their commands act: the
// buttons follow the local-rights rule as the login changes; listening
// stays offered.
TEST_F(StateFrameTest, RecordAndStopFollowTheLocalRights) {
  Settings([](core::Settings& s) { s.LocalAccount.Enable = true; });
  state_.LocalLoggedIn = false;
  // Select builds the frame, and by now protection is on and nobody is logged in. The buttons must
  // therefore be right from the start, without ApplyLocalRights.
  Select({2});
  EXPECT_TRUE(Button("btnMonitor")->isEnabled());
  EXPECT_FALSE(Button("btnRecord")->isEnabled());
  EXPECT_FALSE(Button("btnStopRec")->isEnabled());

  // An operator logs in.
  state_.LocalLoggedIn = true;
  state_.LocalOperatorRole = core::kAdministratorRole;
  // The login fields are set directly in the state, so the frame has to be told to look at the
  // rights again.
  Frame().ApplyLocalRights();
  EXPECT_TRUE(Button("btnRecord")->isEnabled());
  EXPECT_TRUE(Button("btnStopRec")->isEnabled());

  // A viewer may look, not change.
  state_.LocalOperatorRole = core::kViewerRole;
  Frame().ApplyLocalRights();
  EXPECT_FALSE(Button("btnRecord")->isEnabled());
  EXPECT_FALSE(Button("btnStopRec")->isEnabled());
  EXPECT_TRUE(Button("btnMonitor")->isEnabled());
}

// A comment given to a box in its properties is what the other caption
// mode shows: the switch moves between the address and the comment.
TEST_F(StateFrameTest, SwitchCaptionsShowsTheCommentGivenInTheDeviceProperties) {
  ASSERT_EQ(Boards()->item(0)->text(), QStringLiteral("127.0.0.1"));
  DevProForm properties(recorder_);
  properties.SetBoardIndex(0);
  properties.show();
  properties.findChild<QLineEdit*>(QStringLiteral("editComment"))
      ->setText(QStringLiteral("Front desk"));
  properties.btnSureClick();
  ASSERT_TRUE(properties.Stored());
  // The comment was stored through the dialog and no refresh has run since. The switch itself has
  // to read the box's current comment.
  Button("btnSwitchDevCaption")->click();
  EXPECT_EQ(Boards()->item(0)->text(), QStringLiteral("Front desk"));
  // A box without a comment falls back to its address, so its entry is never blank.
  EXPECT_EQ(Boards()->item(1)->text(), QStringLiteral("127.0.0.2"));  // no comment
  Button("btnSwitchDevCaption")->click();
  EXPECT_EQ(Boards()->item(0)->text(), QStringLiteral("127.0.0.1"));
}

TEST_F(StateFrameTest, BoxPanelPausesBoxesAndShowsTheirState) {
  TStateFrame& frame = Frame();
  ASSERT_EQ(Boards()->count(), 2);
  Boards()->setCurrentRow(1);
  EXPECT_FALSE(Button("btnEnableDev")->isEnabled());
  EXPECT_TRUE(Button("btnDisableDev")->isEnabled());
  Button("btnDisableDev")->click();
  // The click both calls the library for box 1 and clears DevEnable. The two buttons then swap, as
  // they follow the state of the selected box.
  EXPECT_EQ(Take("set_board_param"), Journal({"1 1109 0"}));
  EXPECT_FALSE(state_.CopyBoard(1)->DevEnable);
  EXPECT_TRUE(Button("btnEnableDev")->isEnabled());
  // Log lines are queued and reach the callback only when delivered, so log_ would still lack the
  // line without this call.
  state_.logs.DeliverQueuedLines();
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_.back().find("127.0.0.2"), std::string::npos);

  state_.UpdateBoard(0, [](core::ABoardInfo& b) {
    b.Connected = true;
    b.Comment = "Floor 2";
    b.Serial = "SN9";
  });
  // The box was changed in the state behind the frame's back; the list shows it only after a
  // refresh.
  frame.RefreshStates();
  const std::string paused = DefaultText(core::TextId::LogDevicePaused);
  EXPECT_EQ(ToUtf8(Boards()->item(1)->text()), "127.0.0.2 (" + paused + ")");
  // Channel 5 belongs to box 1, whose channels are 4 to 7, so its address cell carries the pause
  // mark as well.
  EXPECT_EQ(Cell(5, core::mon_column::kDeviceIP), ToQString("127.0.0.2 (" + paused + ")"));
  frame.SwitchBoardCaption();
  EXPECT_EQ(Boards()->item(0)->text(), QStringLiteral("Floor 2"));
  EXPECT_EQ(state_.SystemSettings.get()->ViewStyle.DevViewMode, 1);
  EXPECT_EQ(frame.BoardHint(0),
            QStringLiteral("设备已连接\nIP 地址: 127.0.0.1\n通道数: 4\n序列号: SN9\n"
                           "备注： Floor 2"));

  // Makes the fake library refuse the next parameter call, so that the failure has to show up in
  // the log.
  device_.board_param_result = -3;
  Boards()->setCurrentRow(0);
  frame.SetBoardWeb(true);
  state_.logs.DeliverQueuedLines();
  EXPECT_NE(log_.back().find("Enable dev web fail"), std::string::npos);

  // A double-click on a box selects exactly its channels.
  frame.SelectBoardChannels();
  // Row 0 is still the current box from above, and it owns the first four channels.
  EXPECT_EQ(frame.SelectedChannels(), std::vector<int>({0, 1, 2, 3}));
}

// The dialog itself renames the channel through the recorder.
TEST_F(StateFrameTest, LineSettingsOpenForTheFirstSelectedChannel) {
  std::vector<int> asked;
  Frame().EditLineProperties = [&asked](int c) { asked.push_back(c); };
  Select({3, 2});
  Frame().EditSelectedLine();
  // The dialog opens once, for the lowest selected row and not for the channel that was selected
  // first.
  EXPECT_EQ(asked, std::vector<int>({2}));
}

TEST_F(StateFrameTest, TheLanguageFilesTranslateEveryComponent) {
  core::TLanguageFile english;
  ASSERT_TRUE(english.SetFileName(std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" / "Lang" /
                                  "English.ini"));
  const auto lines = english.FormSection("TStateFrame");
  ASSERT_FALSE(lines.empty());
  // Both calls are needed: TranslateForm writes the section's lines into the components, while
  // TranslateCaptions renews texts that the frame puts together itself, such as the box hint
  // checked at the end.
  TranslateForm(&Frame(), english);
  Frame().TranslateCaptions(english);
  // The whole section applied: translation stops at a component the frame lacks.
  for (const core::FormLine& line : lines) {
    QObject* component = Frame().findChild<QObject*>(ToQString(line.component));
    ASSERT_NE(component, nullptr) << line.component;
    EXPECT_EQ(GetProp(component, line.property), line.value) << line.component;
  }
  EXPECT_EQ(Frame().BoardHint(1).section(QLatin1Char('\n'), 0, 0), QStringLiteral("Disconnected"));
}

// Stored widths are kept where the header fits and widened where it would be cut.
TEST_F(StateFrameTest, EveryColumnFitsItsHeaderInEachLanguage) {
  const std::filesystem::path lang =
      std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" / "Lang";
  for (const char* name : {"", "English", "简体中文"}) {
    SCOPED_TRACE(*name == '\0' ? "built-in texts" : name);
    core::TLanguageFile language;
    if (*name != '\0') {
      ASSERT_TRUE(language.SetFileName(lang / (std::string(name) + ".ini")));
      // The state's texts are loaded before the frame renews its captions, so that both use the
      // same language.
      state_.LoadLanguage(language);
      Frame().TranslateCaptions(language);
    }
    QHeaderView* header = Tree()->header();
    const QFontMetrics metrics(header->font());
    const auto& columns = Frame().Model().Columns();
    ASSERT_FALSE(columns.empty());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const int section = static_cast<int>(c) + 1;
      SCOPED_TRACE(columns[c].caption.toStdString());
      EXPECT_GE(header->sectionSize(section), metrics.horizontalAdvance(columns[c].caption));
      EXPECT_GE(header->sectionSize(section), header->sectionSizeHint(section));
      // The stored width is a lower bound, not a fixed size. A column stored with 40 pixels whose
      // header needs 55 must end up with at least 55; one stored with 90 must keep at least 90.
      EXPECT_GE(header->sectionSize(section), columns[c].width);
    }
  }
}

}  // namespace
}  // namespace kelvane::desktop
