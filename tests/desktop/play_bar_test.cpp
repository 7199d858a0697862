// The search page's player on real wave files, played through the file audio
// backend, which plays at the real-time rate and keeps a mixer of its own.
#include "play_bar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/sound_writer.h"
#include "common_dialogs.h"
#include "core/config/language_file.h"
#include "core/config/message_texts.h"
#include "core/model/state_codes.h"
#include "desktop_fixture.h"
#include "language_applier.h"
#include "platform/audio.h"
#include "platform/sound_mixer.h"
#include "qt_text.h"
#include "search_rec_frame.h"
#include "search_result_model.h"

namespace kelvane::desktop::testing {
namespace {

using core::TextId;
using core::playback::PlayState;
using platform::MixerLine;

// Samples per second of the test recordings. With two bytes per sample, one second takes 16000
// bytes.
constexpr unsigned kRate = 8000;

// Polls until `done` holds or the deadline passes.
bool WaitFor(const std::function<bool()>& done, int ms = kDeadlineMs) {
  // The condition is tested before the deadline, so one that already holds returns at once. qWait
  // runs the event loop between the tests, without which the player's queued reports and the bar's
  // timer would not be delivered.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QTest::qWait(5);
  }
  return true;
}

// One row of the call list. The defaults describe an incoming call at 10:00:00, so most tests name
// just the file.
struct Call {
  std::string file;  // stored path below the data folder; none when empty
  int type = core::call_type::kIncoming;
  std::string start = "10:00:00";
};

// The bar hosted as the search page hosts it: a list, its model and menu, on a
// file backend that the test also reads.
class PlayBarTest : public DesktopTest {
 protected:
  // Builds the page in the order the bar needs: the list, model and menu exist before the bar that
  // takes them, and its widgets are in the layout before InitFrame. Expectations here use EXPECT
  // because a fatal ASSERT cannot be used in a constructor.
  PlayBarTest() {
    // The test keeps its own handle to the backend, so it can open a second mixer on it and read
    // the output files it writes.
    audio_ = std::shared_ptr<platform::AudioBackend>(
        platform::make_audio_backend("file:" + (home_.path() / "audio").string()));
    auto* column = new QVBoxLayout(&page_);
    calls_ = new QTreeView(&page_);
    calls_->setObjectName(QStringLiteral("lvCalls"));
    calls_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    calls_->setSelectionBehavior(QAbstractItemView::SelectRows);
    calls_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new SearchResultModel(state_->Texts, &page_);
    model_->SetColumns({{0, "Time", QStringLiteral("Time"), 100}});
    calls_->setModel(model_);
    menu_ = new QMenu(&page_);
    bar_ = new PlayBar(*state_, *calls_, *model_, *menu_, audio_, page_);
    column->addWidget(bar_->PlayButton());
    column->addWidget(calls_);
    column->addWidget(bar_->Panel());
    bar_->InitFrame();
    page_.resize(900, 400);
    page_.show();
    page_.activateWindow();
    // The F9 and Escape shortcuts react only in an active window, so the tests wait for that here.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&page_));
  }

  // A silent PCM recording of `seconds` in the data folder.
  void WriteWave(const std::string& name, double seconds) {
    // The name may contain subfolders, which are created first.
    const auto path = state_->DefaultDataDir / name;
    std::filesystem::create_directories(path.parent_path());
    std::unique_ptr<codec::SoundWriter> writer;
    ASSERT_EQ(codec::SoundWriter::create(path.string(), 0, codec::Container::kWave,
                                         codec::Existing::kReplace, &writer),
              codec::WaveError::kOk);
    // The cast cuts to whole samples before doubling, so the data cannot end in half a sample. For
    // example, 5 s give 40000 samples and 80000 zero bytes.
    const std::vector<std::uint8_t> data(static_cast<std::size_t>(seconds * kRate) * 2, 0);
    ASSERT_EQ(writer->append(data), codec::WaveError::kOk);
    ASSERT_EQ(writer->close(), codec::WaveError::kOk);
  }

  // Turns the short descriptions into model rows with IDs counted from 1. A second call would
  // append rows that repeat those IDs.
  void Rows(const std::vector<Call>& calls) {
    std::vector<core::ACallLogInfo> rows;
    for (const Call& c : calls) {
      core::ACallLogInfo r;
      r.ID = static_cast<int>(rows.size()) + 1;
      r.StartDate = "2024-05-06";
      r.StartTime = c.start;
      r.CallType = c.type;
      r.WaveFilePath = c.file;
      rows.push_back(r);
    }
    model_->Append(std::move(rows));
  }

  // Replaces the earlier selection through the selection model, without a mouse event, so it does
  // not start or stop playback as a double-click does.
  void Select(int row) {
    calls_->selectionModel()->select(
        model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : calls_->selectionModel()->selectedRows())
      rows.push_back(i.row());
    return rows;
  }
  // The leading click selects the row even when the double-click after it just stops playback. The
  // point is in viewport coordinates, so the events go to the viewport and not to the tree view.
  void DoubleClick(int row) {
    // A double-click starts with a click, as the mouse sends it.
    const QPoint at = calls_->visualRect(model_->index(row, 0)).center();
    QTest::mouseClick(calls_->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(calls_->viewport(), Qt::LeftButton, {}, at);
  }

  std::filesystem::path Full(const std::string& name) const {
    return state_->DefaultDataDir / name;
  }
  // Waits until the page shows `state` (the report is queued to it).
  bool Shows(PlayState state) {
    // Both the state and the button's tag must match, so the checks that follow do not run against
    // a button that has yet to catch up.
    const int tag = state == PlayState::kPlaying  ? PlayBar::kTagPlaying
                    : state == PlayState::kPaused ? PlayBar::kTagPaused
                                                  : PlayBar::kTagStopped;
    return WaitFor([&] { return bar_->State() == state && bar_->PlayTag() == tag; });
  }
  // The file is compared once, without waiting. When something was already playing, Shows can
  // return at once, so the bar must name the new file by the time the click or key has been
  // handled.
  bool PlaysFile(const std::string& name) {
    return Shows(PlayState::kPlaying) && bar_->PlayingFile() == Full(name);
  }

  template <class T>
  T* Get(const char* name) {
    return Find<T>(page_, name);
  }
  QToolButton* Button(const char* name) { return Get<QToolButton>(name); }
  QSlider* Slider(const char* name) { return Get<QSlider>(name); }

  std::shared_ptr<platform::AudioBackend> audio_;
  // Owns the list, the model and the menu below as its children, so the raw pointers must not be
  // deleted. It is declared after audio_ and thus destroyed before the test's handle to the
  // backend.
  QWidget page_;
  QTreeView* calls_ = nullptr;
  SearchResultModel* model_ = nullptr;
  QMenu* menu_ = nullptr;
  PlayBar* bar_ = nullptr;
};

// Nothing is selected yet, so the play button is disabled although the player is ready.
TEST_F(PlayBarTest, StartsHiddenWithNothingToPlay) {
  EXPECT_FALSE(bar_->Panel()->isVisible());
  EXPECT_FALSE(bar_->PlayButton()->isEnabled());
  EXPECT_EQ(bar_->PlayTag(), PlayBar::kTagStopped);
  EXPECT_EQ(bar_->PlayButton()->toolTip(), Default(TextId::MsgPlay));
  EXPECT_EQ(Button("btnChangeShowingTime")->toolTip(), Default(TextId::MsgShowOccurTime));
  EXPECT_EQ(Slider("TrackBarSpeed")->minimum(), PlayBar::kSpeedMin);
  EXPECT_EQ(Slider("TrackBarSpeed")->maximum(), PlayBar::kSpeedMax);
  EXPECT_EQ(Slider("TrackBarSpeed")->value(), PlayBar::kSpeedNormal);
  EXPECT_EQ(Slider("TrackBarVolume")->maximum(), 65535);
  EXPECT_EQ(Get<QAction>("NodePlay")->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_EQ(Get<QAction>("NodeStop")->shortcut(), QKeySequence(Qt::Key_Escape));
  // The record menu starts with the player's items.
  ASSERT_GE(menu_->actions().size(), 4);
  EXPECT_EQ(menu_->actions()[0]->objectName(), QStringLiteral("NodePlay"));
}

// Which buttons and items each state of the player leaves usable.
TEST_F(PlayBarTest, ButtonsFollowThePlayersState) {
  WriteWave("a.wav", 5);
  Rows({{"a.wav"}});
  Select(0);
  struct Expect {
    PlayState state;
    QString hint;
    // `seek` covers four controls, the forward and rewind buttons and their menu items, which are
    // expected to change together.
    bool play, pause, stop, seek, node_stop, track, timer;
  };
  // Waits for the state before reading the controls. A failed wait leaves just this lambda, and
  // the trace tells which state was being checked.
  const auto check = [&](const Expect& e) {
    SCOPED_TRACE(static_cast<int>(e.state));
    ASSERT_TRUE(Shows(e.state));
    EXPECT_EQ(bar_->PlayButton()->toolTip(), e.hint);
    EXPECT_EQ(bar_->PlayButton()->property("tag").toInt(), bar_->PlayTag());
    EXPECT_EQ(Button("btnPlay")->isEnabled(), e.play);
    EXPECT_EQ(Button("btnPause")->isEnabled(), e.pause);
    EXPECT_EQ(Button("btnStop")->isEnabled(), e.stop);
    EXPECT_EQ(Button("btnFastForward")->isEnabled(), e.seek);
    EXPECT_EQ(Button("btnRewind")->isEnabled(), e.seek);
    EXPECT_EQ(Get<QAction>("NodeFastForward")->isEnabled(), e.seek);
    EXPECT_EQ(Get<QAction>("NodeRewind")->isEnabled(), e.seek);
    EXPECT_EQ(Get<QAction>("NodeStop")->isEnabled(), e.node_stop);
    EXPECT_EQ(Slider("TrackBar")->isVisible(), e.track);
    EXPECT_EQ(Get<QTimer>("HiTimer1")->isActive(), e.timer);
  };
  // The flags stand in the order of the struct: play, pause, stop, seek, node_stop, track, timer.
  const Expect playing{PlayState::kPlaying,
                       Default(TextId::MsgStopPlaying),
                       false,
                       true,
                       true,
                       true,
                       true,
                       true,
                       true};
  // Pausing keeps the slider visible at its position but stops the timer that moves it, and
  // seeking is off until playback resumes.
  const Expect paused{PlayState::kPaused,
                      Default(TextId::MsgPlayPaused),
                      true,
                      false,
                      true,
                      false,
                      true,
                      true,
                      false};
  const Expect stopped{PlayState::kStopped,
                       Default(TextId::MsgPlay),
                       true,
                       false,
                       false,
                       false,
                       false,
                       false,
                       false};

  // This button outside the panel toggles: it starts when stopped and stops when playing. The
  // panel's own btnPlay starts or resumes.
  bar_->PlayButton()->click();
  check(playing);
  EXPECT_TRUE(bar_->Panel()->isVisible());
  // The slider counts milliseconds, so 5 s give a maximum of 5000.
  EXPECT_EQ(Slider("TrackBar")->maximum(), 5000);
  Button("btnPause")->click();
  check(paused);
  Button("btnPlay")->click();  // resumes
  check(playing);
  Button("btnStop")->click();
  check(stopped);
  EXPECT_TRUE(Get<QLabel>("LEDDisplay")->text().isEmpty());
  Button("btnPlay")->click();  // plays the selected record again
  check(playing);
  bar_->PlayButton()->click();  // stops
  check(stopped);
  // The panel stays until it is closed; playback goes on without it.
  bar_->PlayButton()->click();
  check(playing);
  Button("btnClosePanelPlay")->click();
  EXPECT_FALSE(bar_->Panel()->isVisible());
  // Closing the panel only hides it, so the player has to be checked apart from the panel's
  // visibility.
  EXPECT_EQ(bar_->State(), PlayState::kPlaying);
}

TEST_F(PlayBarTest, DoubleClickWhilePlayingStopsAndTheNextOneStartsTheClickedRow) {
  WriteWave("a.wav", 5);
  WriteWave("b.wav", 5);
  Rows({{"a.wav"}, {"b.wav"}});
  DoubleClick(0);
  ASSERT_TRUE(PlaysFile("a.wav"));
  // While a.wav plays, this stops it and does not start b.wav. Its first click has still moved the
  // selection to row 1, and the next double-click starts from there.
  DoubleClick(1);
  ASSERT_TRUE(Shows(PlayState::kStopped));
  EXPECT_EQ(SelectedRows(), std::vector<int>{1});
  DoubleClick(1);
  EXPECT_TRUE(PlaysFile("b.wav"));
}

TEST_F(PlayBarTest, F9WhilePlayingRestartsWithTheSelectedRow) {
  WriteWave("a.wav", 5);
  WriteWave("b.wav", 5);
  Rows({{"a.wav"}, {"b.wav"}});
  Select(0);
  bar_->PlayButton()->click();
  ASSERT_TRUE(PlaysFile("a.wav"));
  Select(1);
  calls_->setFocus();
  // Unlike the play button, which would only stop, F9 goes straight from the running file to the
  // selected one.
  QTest::keyClick(calls_, Qt::Key_F9);
  EXPECT_TRUE(PlaysFile("b.wav"));
  QTest::keyClick(calls_, Qt::Key_Escape);
  EXPECT_TRUE(Shows(PlayState::kStopped));
}

TEST_F(PlayBarTest, MissedAndUnansweredCallsCannotBePlayed) {
  // Rows 0 and 1 have no stored path. Row 2 names a file that is not on disk and must still be
  // offered: the buttons go by the record, and a missing file is reported on playing.
  Rows({{"", core::call_type::kMissed}, {"", core::call_type::kOutgoingUnanswered}, {"a.wav"}});
  for (int row : {0, 1}) {
    Select(row);
    EXPECT_FALSE(bar_->PlayButton()->isEnabled()) << row;
    // The menu is opened before its item is read, so anything it updates on showing has been done.
    menu_->popup({0, 0});
    EXPECT_FALSE(Get<QAction>("NodePlay")->isEnabled()) << row;
    menu_->hide();
  }
  Select(2);
  EXPECT_TRUE(bar_->PlayButton()->isEnabled());
  menu_->popup({0, 0});
  EXPECT_TRUE(Get<QAction>("NodePlay")->isEnabled());
  menu_->hide();
  // Without a selection there is no record to play, so both play buttons go off.
  calls_->clearSelection();
  EXPECT_FALSE(bar_->PlayButton()->isEnabled());
  EXPECT_FALSE(Button("btnPlay")->isEnabled());
}

TEST_F(PlayBarTest, MissingFileIsReportedAndNothingPlays) {
  Rows({{"2024/05/gone.wav"}});
  Select(0);
  auto* msg = page_.findChild<MsgForm*>();
  ASSERT_NE(msg, nullptr);
  // Filled only if the message appears, so a silent failure is caught by the comparisons below.
  std::optional<QString> title, text;
  WhenShown(*msg, [&] {
    title = Caption(*msg);
    text = Find<QLabel>(*msg, "RzLabelMsg")->text();
    Find<QPushButton>(*msg, "btnSure")->click();
  });
  bar_->PlayButton()->click();
  EXPECT_EQ(title, Default(TextId::MsgBoxError));
  ASSERT_TRUE(text.has_value());
  // The message quotes the path as stored in the record, not the full path. Just the start is
  // compared, which leaves the rest of the text open.
  EXPECT_TRUE(text->startsWith(QStringLiteral("找不到录音文件 '2024/05/gone.wav'")))
      << text->toStdString();
  EXPECT_EQ(bar_->State(), PlayState::kStopped);
  EXPECT_FALSE(bar_->Panel()->isVisible());
}

TEST_F(PlayBarTest, NextAndPreviousSkipCallsWithoutRecording) {
  WriteWave("a.wav", 5);
  WriteWave("b.wav", 5);
  // Recordings are at rows 0 and 3 only. Next from row 0 must pass rows 1 and 2, and Previous from
  // row 3 must pass them on the way back.
  Rows({{"a.wav"},
        {"", core::call_type::kMissed},
        {"", core::call_type::kOutgoingUnanswered},
        {"b.wav"},
        {"", core::call_type::kMissed}});
  Select(0);
  bar_->PlayButton()->click();
  ASSERT_TRUE(PlaysFile("a.wav"));
  Button("btnNext")->click();
  ASSERT_TRUE(PlaysFile("b.wav"));
  EXPECT_EQ(SelectedRows(), std::vector<int>{3});
  Button("btnPrevious")->click();
  ASSERT_TRUE(PlaysFile("a.wav"));
  EXPECT_EQ(SelectedRows(), std::vector<int>{0});
  // Only a missed call follows b: playback stops and nothing is selected.
  Select(3);
  // a.wav from row 0 is still playing, so this shows that Next counts from the selected row 3.
  // Counted from the playing row, it would start b.wav.
  Button("btnNext")->click();
  EXPECT_TRUE(Shows(PlayState::kStopped));
  EXPECT_TRUE(SelectedRows().empty());
}

TEST_F(PlayBarTest, SeekingStaysWithinTheRecording) {
  WriteWave("a.wav", 6);
  Rows({{"a.wav"}});
  Select(0);
  // At half the speed the position moves slowly enough to be watched.
  Slider("TrackBarSpeed")->setValue(PlayBar::kSpeedMin);
  bar_->PlayButton()->click();
  ASSERT_TRUE(Shows(PlayState::kPlaying));
  QSlider* track = Slider("TrackBar");
  // Setting the value stands for the drag, and the mouse release after it carries out the seek.
  track->setValue(1000);
  QTest::mouseRelease(track, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return track->value() >= 1000; }));
  // Backward at 1 s goes to the start, not before it.
  Button("btnRewind")->click();
  // From the start, at half speed, the position needs about 2 s to reach 1000 again, so polling
  // every 5 ms cannot miss the lower values.
  EXPECT_TRUE(WaitFor([&] { return track->value() < 1000; }));
  EXPECT_EQ(bar_->State(), PlayState::kPlaying);
  // Forward 1 s before the end goes to the end, where the recording stops.
  track->setValue(5000);
  QTest::mouseRelease(track, Qt::LeftButton);
  Get<QAction>("NodeFastForward")->trigger();
  EXPECT_TRUE(Shows(PlayState::kStopped));
}

TEST_F(PlayBarTest, ReleasingTheSliderContinuesAtTheWholeSecond) {
  WriteWave("a.wav", 15);
  Rows({{"a.wav"}});
  Select(0);
  // At half the speed the player reads little ahead of what is heard.
  Slider("TrackBarSpeed")->setValue(PlayBar::kSpeedMin);
  bar_->PlayButton()->click();
  ASSERT_TRUE(Shows(PlayState::kPlaying));
  QSlider* track = Slider("TrackBar");
  // The slider must be held before its value is set, or the timer could overwrite the value at
  // once.
  QTest::mousePress(track, Qt::LeftButton);
  track->setValue(12345);
  // While the mouse holds the slider the timer leaves it alone.
  QTest::qWait(150);
  EXPECT_EQ(track->value(), 12345);
  QTest::mouseRelease(track, Qt::LeftButton);
  // After the release the timer moves the slider again, so a changed value shows that playback has
  // taken over.
  ASSERT_TRUE(WaitFor([&] { return track->value() != 12345; }));
  EXPECT_GE(track->value(), 12000);
  // The seek goes to 12000, not 12345. Had the fraction been kept, the position would only grow
  // from 12345 and this would fail. At half speed the 345 ms below the limit last about 0.7 s,
  // enough to be seen.
  EXPECT_LT(track->value(), 12345);
}

TEST_F(PlayBarTest, TimeOfDayDisplayWrapsAtMidnight) {
  WriteWave("a.wav", 5);
  // The call starts two seconds before midnight, so three seconds into the recording the clock has
  // passed into the next day.
  Rows({{"a.wav", core::call_type::kIncoming, "23:59:58"}});
  Select(0);
  bar_->PlayButton()->click();
  ASSERT_TRUE(Shows(PlayState::kPlaying));
  QSlider* track = Slider("TrackBar");
  QLabel* led = Get<QLabel>("LEDDisplay");
  track->setValue(3000);
  // The display starts in elapsed time, where 3000 ms read as three seconds whatever the call's
  // start was.
  EXPECT_EQ(led->text(), QStringLiteral("00:00:03"));
  Button("btnChangeShowingTime")->click();
  // The tooltip names the mode that the next click switches to, not the current one.
  EXPECT_EQ(Button("btnChangeShowingTime")->toolTip(), Default(TextId::MsgShowElapsedTime));
  // A slider does not signal a change when set to the value it already has, so 3001 is used to
  // redraw the display. It is still three whole seconds: 23:59:58 plus 3 s gives 00:00:01.
  track->setValue(3001);
  EXPECT_EQ(led->text(), QStringLiteral("00:00:01"));
  Button("btnChangeShowingTime")->click();
  EXPECT_EQ(Button("btnChangeShowingTime")->toolTip(), Default(TextId::MsgShowOccurTime));
}

TEST_F(PlayBarTest, VolumeAndMuteDriveTheSpeakersLine) {
  ASSERT_TRUE(bar_->VolumeAvailable());
  // A second mixer on the same backend, so the checks read what reached the speakers line and not
  // what the bar remembers.
  const platform::SoundMixer mixer(*audio_);
  QSlider* volume = Slider("TrackBarVolume");
  EXPECT_EQ(volume->value(), 65535);  // the file mixer starts at full volume
  volume->setValue(32768);
  EXPECT_EQ(volume->toolTip(), QStringLiteral("放音音量控制 50%"));
  // The division is an integer one and gives 753, so a reading from 32015 to 33521 passes. The
  // line need not hold the exact value set.
  EXPECT_NEAR(mixer.volume(MixerLine::kSpeakers).volume, 32768, 65535 / 87);
  // Keys do not move it.
  volume->setFocus();
  // On an ordinary slider Right would add a step and End would jump to the maximum of 65535.
  QTest::keyClick(volume, Qt::Key_Right);
  QTest::keyClick(volume, Qt::Key_End);
  EXPECT_EQ(volume->value(), 32768);

  QToolButton* mute = Button("btnVolumeMute");
  EXPECT_EQ(bar_->MuteTag(), 0);
  // As with the time display, the tooltip offers the next action: mute while sound is on, cancel
  // while it is muted.
  EXPECT_EQ(mute->toolTip(), Default(TextId::MsgSetMute));
  mute->click();
  EXPECT_EQ(bar_->MuteTag(), 1);
  EXPECT_EQ(mute->toolTip(), Default(TextId::MsgCancelMute));
  EXPECT_TRUE(mixer.muted(MixerLine::kSpeakers).muted);
  mute->click();
  EXPECT_EQ(bar_->MuteTag(), 0);
  EXPECT_EQ(mute->toolTip(), Default(TextId::MsgSetMute));
  EXPECT_FALSE(mixer.muted(MixerLine::kSpeakers).muted);
}

TEST_F(PlayBarTest, SpeedIsAppliedAgainAtEachStart) {
  WriteWave("a.wav", 2);
  Rows({{"a.wav"}});
  Select(0);
  QSlider* speed = Slider("TrackBarSpeed");
  // Each start opens a new output file of the backend: out-<n>.raw.
  const auto played_bytes = [&](int n) {
    // Files are numbered from 0. Number 0 belongs to the first start, which is stopped early and
    // not measured; 1 is the fast run and 2 the one at normal speed.
    return std::filesystem::file_size(home_.path() / "audio" /
                                      ("out-" + std::to_string(n) + ".raw"));
  };
  bar_->PlayButton()->click();
  ASSERT_TRUE(Shows(PlayState::kPlaying));
  // Changed during the first playback, the speed must also hold for the next start, which is the
  // one measured.
  speed->setValue(PlayBar::kSpeedMax);
  Button("btnStop")->click();
  ASSERT_TRUE(Shows(PlayState::kStopped));
  Button("btnPlay")->click();
  ASSERT_TRUE(Shows(PlayState::kPlaying));
  // Waits for the recording to end by itself, since the file size tells the speed only once all of
  // it has been played.
  ASSERT_TRUE(Shows(PlayState::kStopped));
  // 2 s at 1.5 times the speed play in about 1.33 s.
  const double whole = 2.0 * kRate * 2;
  // The whole recording is 2 x 8000 x 2 = 32000 bytes. At 1.5 times the speed about 21333 are
  // written, a ratio of 0.67, and the tolerance allows 0.57 to 0.77.
  EXPECT_NEAR(played_bytes(1) / whole, 1 / 1.5, 0.1);
  Button("btnSpeedRestore")->click();
  EXPECT_EQ(speed->value(), PlayBar::kSpeedNormal);
  Button("btnPlay")->click();
  ASSERT_TRUE(Shows(PlayState::kPlaying));
  ASSERT_TRUE(Shows(PlayState::kStopped));
  // Back at normal speed the output is about as long as the recording, within 3200 bytes.
  EXPECT_NEAR(played_bytes(2) / whole, 1.0, 0.1);
}

}  // namespace

// The page carries the player: its play button, its bar and its menu items,
// translated with the page.
TEST_F(DesktopTest, SearchPageHasThePlayer) {
  TSearchRecFrame frame(recorder_);
  frame.InitFrame();
  auto* play = Find<QToolButton>(frame, "btnPlay2");
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(play->isEnabled());
  // The frame is never shown here, so isVisible would be false for every child. isVisibleTo tells
  // whether the panel would appear if the frame were shown.
  EXPECT_FALSE(Find<QWidget>(frame, "panelPlay")->isVisibleTo(&frame));
  EXPECT_EQ(frame.Player().State(), PlayState::kStopped);
  // The null backend has no sound card: no volume controls.
  EXPECT_FALSE(frame.Player().VolumeAvailable());
  EXPECT_FALSE(Find<QSlider>(frame, "TrackBarVolume")->isVisibleTo(&frame));

  core::TLanguageFile english;
  ASSERT_TRUE(english.SetFileName(std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" / "Lang" /
                                  "English.ini"));
  // The texts are loaded into the shared state first, then applied to the named components, and
  // then to the captions that the page sets itself.
  state_->LoadLanguage(english);
  TranslateForm(&frame, english);
  frame.TranslateCaptions(english);
  EXPECT_EQ(Find<QAction>(frame, "NodePlay")->text(), QStringLiteral("Play"));
  EXPECT_EQ(Find<QAction>(frame, "NodeRewind")->text(), QStringLiteral("Rewind"));
  // This hint depends on the player's state, so it must be the English text for a stopped player.
  EXPECT_EQ(play->toolTip(), QStringLiteral("Play the selected recording"));
  frame.ReleaseFrame();
}

}  // namespace kelvane::desktop::testing
