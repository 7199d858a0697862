/*
 * Turns clicks, menu actions, slider moves and selection changes into calls on one recording
 * player, and paints the controls from what that player reports. Control runs in a loop:
 * ProcessPlay resolves the first selected record's path and starts it, the player's report is
 * queued back to this object, and ApplyState reads the state afresh and sets buttons, slider,
 * timer and tags. While playing, the timer moves the position slider, whose value change rewrites
 * the time label. Speaker volume and mute go through the audio backend's mixer instead of the
 * player. Widgets must exist before the signals are connected, and InitFrame then sets the
 * starting state.
 */
#include "play_bar.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <utility>

#include "common_dialogs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/engine/wave_paths.h"
#include "core/model/call_log_info.h"
#include "core/model/state_codes.h"
#include "core/state/core_state.h"
#include "platform/audio.h"
#include "platform/sound_mixer.h"
#include "qt_text.h"
#include "search_result_model.h"

namespace kelvane::desktop {
namespace {

using core::TextId;
using core::playback::PlayState;
using platform::MixerLine;

// The position slider follows the playback 20 times a second.
constexpr int kTimerMs = 50;
const char* const kNoStartTime = "00:00:00";

// Missed calls and unanswered outbound calls have no recording to play.
bool HasNoRecording(const core::ACallLogInfo& record) {
  return record.CallType == core::call_type::kMissed ||
         record.CallType == core::call_type::kOutgoingUnanswered;
}

// Converts the player's seconds to the integer unit of the position slider, dropping any fraction
// of a millisecond: 2.5 gives 2500 and 1.2345 gives 1234.
int Milliseconds(double seconds) {
  return static_cast<int>(std::trunc(seconds * 1000.0));
}

QIcon StandardIcon(const QWidget& widget, QStyle::StandardPixmap pixmap) {
  return widget.style()->standardIcon(pixmap);
}

// Filters the events that the two sliders handle beyond their signals.
class SliderEvents : public QObject {
 public:
  SliderEvents(QObject* parent, std::function<bool(QObject*, QEvent*)> filter)
      : QObject(parent), filter_(std::move(filter)) {}
  // A true result swallows the event, so the watched slider does not see it; false lets the slider
  // handle it as usual.
  bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> filter_;
};

}  // namespace

// A null `audio` is replaced by the "null" backend, since the player and the mixer code both use
// `audio_` without checking it. `audio_` is declared before `player_` in the class, so it is ready
// when the player is built and outlasts it on destruction.
PlayBar::PlayBar(core::CoreState& state, QTreeView& calls, SearchResultModel& model, QMenu& menu,
                 std::shared_ptr<platform::AudioBackend> audio, QWidget& page)
    : QObject(&page),
      state_(state),
      calls_(calls),
      model_(model),
      menu_(menu),
      audio_(audio
                 ? std::move(audio)
                 : std::shared_ptr<platform::AudioBackend>(platform::make_audio_backend("null"))) {
  // The player reports on its own thread: the state is read again on this
  // one, so a report that was overtaken by a later call changes nothing.
  player_ = std::make_unique<core::playback::RecordingPlayer>(audio_, [this](PlayState) {
    // The queued connection moves the work to this object's thread, where widgets may be touched.
    // When a running recording is replaced by another, the report of the stop may be handled after
    // the new one has started; reading State() then gives playing, so the new start time is not
    // wiped by the stopped branch of ApplyState.
    QMetaObject::invokeMethod(
        this, [this] { ApplyState(State()); }, Qt::QueuedConnection);
  });
  CreateWidgets(page);
  CreateMenuItems();
  // Adding the two actions to the page as well as the menu lets their shortcuts work while the
  // menu is closed, as long as the focus is within the page.
  page.addAction(NodePlay_);
  page.addAction(NodeStop_);
  Connect();
}

// The player's callback posts to this object, so the player is destroyed first, while the rest of
// the object is still whole.
PlayBar::~PlayBar() {
  player_.reset();
}

// Builds the widgets with their fixed captions and initial values. It runs before Connect, so
// setting the sliders here triggers none of the handlers. Hints that depend on the language or on
// a tag are set later, by InitFrame, SetPlayTag and SetMuteTag.
void PlayBar::CreateWidgets(QWidget& page) {
  auto tool_button = [](QWidget* parent, const char* name, const QIcon& icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(icon);
    b->setAutoRaise(true);
    return b;
  };
  btnPlay2_ = tool_button(&page, "btnPlay2", StandardIcon(page, QStyle::SP_MediaPlay));
  btnPlay2_->setText(QStringLiteral("播放"));
  btnPlay2_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  auto* frame = new QFrame(&page);
  frame->setObjectName(QStringLiteral("panelPlay"));
  frame->setFrameShape(QFrame::StyledPanel);
  panelPlay_ = frame;
  auto* row = new QHBoxLayout(panelPlay_);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  const QWidget& p = *panelPlay_;
  btnPlay_ = tool_button(panelPlay_, "btnPlay", StandardIcon(p, QStyle::SP_MediaPlay));
  btnPause_ = tool_button(panelPlay_, "btnPause", StandardIcon(p, QStyle::SP_MediaPause));
  btnStop_ = tool_button(panelPlay_, "btnStop", StandardIcon(p, QStyle::SP_MediaStop));
  btnPrevious_ =
      tool_button(panelPlay_, "btnPrevious", StandardIcon(p, QStyle::SP_MediaSkipBackward));
  btnNext_ = tool_button(panelPlay_, "btnNext", StandardIcon(p, QStyle::SP_MediaSkipForward));
  btnRewind_ = tool_button(panelPlay_, "btnRewind", StandardIcon(p, QStyle::SP_MediaSeekBackward));
  btnFastForward_ =
      tool_button(panelPlay_, "btnFastForward", StandardIcon(p, QStyle::SP_MediaSeekForward));
  btnPlay_->setToolTip(QStringLiteral("播放"));
  btnPause_->setToolTip(QStringLiteral("暂停"));
  btnStop_->setToolTip(QStringLiteral("停止"));
  btnPrevious_->setToolTip(QStringLiteral("上一条"));
  btnNext_->setToolTip(QStringLiteral("下一条"));
  btnRewind_->setToolTip(QStringLiteral("快退"));
  btnFastForward_->setToolTip(QStringLiteral("快进"));
  for (QToolButton* b :
       {btnPlay_, btnPause_, btnStop_, btnPrevious_, btnNext_, btnRewind_, btnFastForward_})
    row->addWidget(b);

  TrackBar_ = new QSlider(Qt::Horizontal, panelPlay_);
  TrackBar_->setObjectName(QStringLiteral("TrackBar"));
  // The range stays empty until ApplyState learns the length of a recording.
  TrackBar_->setRange(0, 0);
  row->addWidget(TrackBar_, 1);
  LEDDisplay_ = new QLabel(panelPlay_);
  LEDDisplay_->setObjectName(QStringLiteral("LEDDisplay"));
  LEDDisplay_->setMinimumWidth(64);
  LEDDisplay_->setAlignment(Qt::AlignCenter);
  LEDDisplay_->setFrameShape(QFrame::Panel);
  LEDDisplay_->setFrameShadow(QFrame::Sunken);
  row->addWidget(LEDDisplay_);
  btnChangeShowingTime_ =
      tool_button(panelPlay_, "btnChangeShowingTime", StandardIcon(p, QStyle::SP_BrowserReload));
  row->addWidget(btnChangeShowingTime_);

  TrackBarSpeed_ = new QSlider(Qt::Horizontal, panelPlay_);
  TrackBarSpeed_->setObjectName(QStringLiteral("TrackBarSpeed"));
  // Positions 5 to 15 stand for rates of 0.5 to 1.5 in steps of 0.1.
  TrackBarSpeed_->setRange(kSpeedMin, kSpeedMax);
  TrackBarSpeed_->setValue(kSpeedNormal);
  TrackBarSpeed_->setPageStep(1);
  TrackBarSpeed_->setMaximumWidth(80);
  TrackBarSpeed_->setToolTip(QStringLiteral("放音速度"));
  row->addWidget(TrackBarSpeed_);
  btnSpeedRestore_ =
      tool_button(panelPlay_, "btnSpeedRestore", StandardIcon(p, QStyle::SP_DialogResetButton));
  btnSpeedRestore_->setToolTip(QStringLiteral("恢复正常速度"));
  row->addWidget(btnSpeedRestore_);

  labelVolumn_ = new QLabel(QStringLiteral("音量"), panelPlay_);
  labelVolumn_->setObjectName(QStringLiteral("labelVolumn"));
  row->addWidget(labelVolumn_);
  TrackBarVolume_ = new QSlider(Qt::Horizontal, panelPlay_);
  TrackBarVolume_->setObjectName(QStringLiteral("TrackBarVolume"));
  // The slider position is passed to the mixer unscaled, so this range is also the range of
  // volumes VolumeChanged can send. A page step of 4096 is about a sixteenth of it.
  TrackBarVolume_->setRange(0, 65535);
  TrackBarVolume_->setPageStep(4096);
  TrackBarVolume_->setMaximumWidth(100);
  row->addWidget(TrackBarVolume_);
  btnVolumeMute_ =
      tool_button(panelPlay_, "btnVolumeMute", StandardIcon(p, QStyle::SP_MediaVolume));
  row->addWidget(btnVolumeMute_);
  btnClosePanelPlay_ =
      tool_button(panelPlay_, "btnClosePanelPlay", StandardIcon(p, QStyle::SP_TitleBarCloseButton));
  btnClosePanelPlay_->setToolTip(QStringLiteral("关闭"));
  row->addWidget(btnClosePanelPlay_);
  panelPlay_->hide();

  msg_ = new MsgForm(state_.Texts, &page);

  HiTimer1_ = new QTimer(this);
  HiTimer1_->setObjectName(QStringLiteral("HiTimer1"));
  HiTimer1_->setInterval(kTimerMs);
}

// Creates the play actions and puts them in front of whatever the menu holds already. The menu
// owns them.
void PlayBar::CreateMenuItems() {
  auto item = [this](const char* name, const QString& caption) {
    auto* a = new QAction(caption, &menu_);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  NodePlay_ = item("NodePlay", QStringLiteral("播放"));
  NodePlay_->setShortcut(QKeySequence(Qt::Key_F9));
  NodeStop_ = item("NodeStop", QStringLiteral("停止"));
  NodeStop_->setShortcut(QKeySequence(Qt::Key_Escape));
  NodeFastForward_ = item("NodeFastForward", QStringLiteral("快进"));
  NodeRewind_ = item("NodeRewind", QStringLiteral("快退"));
  // With this context a shortcut fires only when the focus is in a widget that holds the action or
  // in one of its children, so F9 and Escape keep their meaning elsewhere in the program.
  for (QAction* a : {NodePlay_, NodeStop_})
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The player's items lead the record menu.
  QAction* first = menu_.actions().isEmpty() ? nullptr : menu_.actions().constFirst();
  // A null `first`, as with an empty menu, makes both insert calls append.
  menu_.insertActions(first, {NodePlay_, NodeStop_, NodeFastForward_, NodeRewind_});
  menu_.insertSeparator(first);
}

// Wires every control to its handler. The list must already have its model at this point, because
// a view gets its selection model together with the model, and the connection below is made to
// that selection model.
void PlayBar::Connect() {
  // The tool bar button toggles: it stops a running playback and starts one otherwise. The menu
  // item passes false and so restarts with the selected record even while another is playing.
  connect(btnPlay2_, &QToolButton::clicked, this, [this] { ProcessPlay(true); });
  connect(NodePlay_, &QAction::triggered, this, [this] { ProcessPlay(false); });
  // Unlike btnPlay2, this button resumes a paused recording where it stands. It starts the
  // selected record only when the player is stopped, and does nothing while it plays.
  connect(btnPlay_, &QToolButton::clicked, this, [this] {
    const PlayState state = State();
    if (state == PlayState::kPaused)
      player_->Play();
    else if (state == PlayState::kStopped)
      ProcessPlay(true);
  });
  connect(btnPause_, &QToolButton::clicked, this, [this] { player_->Pause(); });
  connect(btnStop_, &QToolButton::clicked, this, [this] { player_->Stop(); });
  connect(NodeStop_, &QAction::triggered, this, [this] { player_->Stop(); });
  connect(btnFastForward_, &QToolButton::clicked, this, [this] { SeekBy(true); });
  connect(NodeFastForward_, &QAction::triggered, this, [this] { SeekBy(true); });
  connect(btnRewind_, &QToolButton::clicked, this, [this] { SeekBy(false); });
  connect(NodeRewind_, &QAction::triggered, this, [this] { SeekBy(false); });
  connect(btnNext_, &QToolButton::clicked, this, [this] { PlayNeighbour(1); });
  connect(btnPrevious_, &QToolButton::clicked, this, [this] { PlayNeighbour(-1); });
  connect(btnClosePanelPlay_, &QToolButton::clicked, panelPlay_, &QWidget::hide);

  connect(HiTimer1_, &QTimer::timeout, this, &PlayBar::TimerTick);
  connect(TrackBar_, &QSlider::valueChanged, this, &PlayBar::PositionChanged);
  connect(btnChangeShowingTime_, &QToolButton::clicked, this, &PlayBar::ToggleShowingTime);
  connect(TrackBarSpeed_, &QSlider::valueChanged, this, &PlayBar::SpeedChanged);
  connect(btnSpeedRestore_, &QToolButton::clicked, this,
          [this] { TrackBarSpeed_->setValue(kSpeedNormal); });
  connect(TrackBarVolume_, &QSlider::valueChanged, this, &PlayBar::VolumeChanged);
  connect(btnVolumeMute_, &QToolButton::clicked, this, &PlayBar::ToggleMute);

  // The position slider seeks when the mouse lets go of it; the volume
  // slider is moved by the mouse only.
  auto* filter = new SliderEvents(this, [this](QObject* watched, QEvent* event) {
    // The press only raises a flag that keeps TimerTick from pulling the slider away from the
    // mouse. Both events are passed on, because the slider still has to do the dragging itself.
    if (watched == TrackBar_) {
      if (event->type() == QEvent::MouseButtonPress) position_dragging_ = true;
      if (event->type() == QEvent::MouseButtonRelease) PositionReleased();
      return false;
    }
    if (watched == TrackBarVolume_) {
      if (event->type() == QEvent::FocusIn) RefreshVolumeHint();
      // Key presses and releases are swallowed here; other events reach the slider.
      return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    }
    return false;
  });
  TrackBar_->installEventFilter(filter);
  TrackBarVolume_->installEventFilter(filter);

  connect(&calls_, &QAbstractItemView::doubleClicked, this, [this] { CallsDoubleClicked(); });
  connect(calls_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { SelectionChanged(FirstSelected()); });
  // A model reset clears the selection without a selectionChanged signal, so the buttons have to
  // be refreshed from here too.
  connect(&model_, &QAbstractItemModel::modelReset, this,
          [this] { SelectionChanged(FirstSelected()); });
  connect(&menu_, &QMenu::aboutToShow, this, [this] { MenuAboutToShow(FirstSelected()); });
}

// Brings the controls to their starting state. ApplyState comes last and, for a stopped player,
// leaves the enabled state of btnPlay2 alone, so the button stays disabled until a record is
// selected.
void PlayBar::InitFrame() {
  panelPlay_->hide();
  btnPlay2_->setEnabled(false);
  show_played_time_ = true;
  playing_start_time_ = kNoStartTime;
  position_dragging_ = false;
  btnChangeShowingTime_->setToolTip(Text(TextId::MsgShowOccurTime));
  std::unique_ptr<platform::CardMixer> card;
  // The card mixer is opened just to find out whether a device exists; results other than
  // kNoDevice count as available. It is released before LoadVolumeState, which reaches the mixer
  // through a SoundMixer of its own.
  volume_available_ = audio_->open_card_mixer(&card) != platform::AudioError::kNoDevice;
  card.reset();
  if (volume_available_) {
    LoadVolumeState();
  } else {
    TrackBarVolume_->setEnabled(false);
    TrackBarVolume_->hide();
    btnVolumeMute_->hide();
    labelVolumn_->hide();
  }
  ApplyState(State());
}

// Setting the current tags again changes no state but fetches their hints anew. The time button's
// hint names the mode a click would switch to, not the one being shown.
void PlayBar::TranslateCaptions() {
  SetPlayTag(play_tag_);
  SetMuteTag(mute_tag_);
  btnChangeShowingTime_->setToolTip(
      Text(show_played_time_ ? TextId::MsgShowOccurTime : TextId::MsgShowElapsedTime));
}

// Only the slider updates end here; the player itself is not stopped. The timer starts again when
// ApplyState next handles the playing state.
void PlayBar::ReleaseResults() {
  HiTimer1_->stop();
}

// Keeps btnPlay2 usable while something plays, even if the newly selected record has no recording,
// because the button then serves to stop. When the selection becomes empty during playback or a
// pause, both play buttons stay as they are.
void PlayBar::SelectionChanged(const core::ACallLogInfo* first_selected) {
  const PlayState state = State();
  if (first_selected != nullptr) {
    btnPlay2_->setEnabled(!HasNoRecording(*first_selected) || state == PlayState::kPlaying);
    if (state == PlayState::kStopped) btnPlay_->setEnabled(true);
  } else if (state == PlayState::kStopped) {
    btnPlay2_->setEnabled(false);
    btnPlay_->setEnabled(false);
  }
}

void PlayBar::MenuAboutToShow(const core::ACallLogInfo* first_selected) {
  NodePlay_->setEnabled(first_selected != nullptr && !HasNoRecording(*first_selected));
}

PlayState PlayBar::State() const {
  return player_->State();
}

std::filesystem::path PlayBar::PlayingFile() const {
  return player_->Url();
}

void PlayBar::StopAndClose() {
  player_->Stop();
  player_->Close();
}

// With `stop_only` a running playback ends here; without it the method goes on to the selected
// record. A paused player does not count as playing, so in that case the selected record is
// started from its file in both modes.
void PlayBar::ProcessPlay(bool stop_only) {
  if (State() == PlayState::kPlaying) {
    player_->Stop();
    if (stop_only) return;
  }
  const core::ACallLogInfo* record = FirstSelected();
  if (record == nullptr) return;
  const std::string full =
      core::ResolveWaveFilePath(state_, record->WaveFilePath, 1, std::chrono::system_clock::now());
  // An unresolved path is reported with the path as stored in the record, since there is no full
  // path to show. The same message serves when the player finds the resolved file missing.
  if (full.empty()) {
    ShowMissingFile(record->WaveFilePath);
    return;
  }
  // Stored for the clock-time display: PositionChanged adds the slider position to it. The stopped
  // state resets it.
  playing_start_time_ = record->StartTime;
  const core::playback::OpenResult result = player_->Play(full);
  if (result == core::playback::OpenResult::kMissing) {
    ShowMissingFile(record->WaveFilePath);
    return;
  }
  // Other failures of the player are not reported: nothing plays.
  if (result == core::playback::OpenResult::kOk) panelPlay_->show();
}

// Follows the enabled state of btnPlay2, so a double-click on a record without a recording does
// nothing while the player is stopped, and a double-click during playback stops it.
void PlayBar::CallsDoubleClicked() {
  if (btnPlay2_->isEnabled()) ProcessPlay(true);
}

// Stopping first matters, because ProcessPlay(true) at the end would merely stop a player that is
// still playing. The search starts from the topmost selected row and skips records without a
// recording: from row 3 with step 1, if row 4 is a missed call and row 5 has a recording, row 5 is
// selected and played.
void PlayBar::PlayNeighbour(int step) {
  player_->Stop();
  QItemSelectionModel* selection = calls_.selectionModel();
  if (const core::ACallLogInfo* first = FirstSelected(); first != nullptr) {
    int row = -1;
    for (const QModelIndex& index : selection->selectedRows())
      if (row < 0 || index.row() < row) row = index.row();
    // The old row has to be deselected, as ProcessPlay takes the topmost selected row and would
    // otherwise replay row 3 after a step down to row 5.
    selection->select(model_.index(row, 0),
                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    const int rows = model_.rowCount();
    for (int r = row + step; r >= 0 && r < rows; r += step) {
      if (HasNoRecording(model_.Record(r))) continue;
      const QModelIndex target = model_.index(r, 0);
      selection->select(target, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      // NoUpdate moves the current row, where keyboard navigation continues, without changing the
      // selection just made.
      selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
      calls_.scrollTo(target);
      break;
    }
  }
  // If the search found no row and nothing else is selected, ProcessPlay finds no record and
  // returns.
  ProcessPlay(true);
}

// The target is held within the recording: at 9 s of 10 s, forward goes to 10 s instead of 11.5 s,
// and at 1 s, backward goes to 0. The slider is not set here; it catches up at the next timer
// tick.
void PlayBar::SeekBy(bool forward) {
  if (State() != PlayState::kPlaying) return;
  const double position = player_->Position();
  const double target = forward ? std::min(position + kSeekSeconds, player_->Duration())
                                : std::max(position - kSeekSeconds, 0.0);
  player_->SetPosition(target);
}

// The one place where the controls are matched to the player's state. Each branch sets what
// differs from the other states, so it can be applied repeatedly or after any previous state. A
// control added to one branch usually needs a counterpart in the other two.
void PlayBar::ApplyState(PlayState state) {
  switch (state) {
    case PlayState::kPlaying:
      TrackBar_->show();
      TrackBar_->setEnabled(true);
      NodeFastForward_->setEnabled(true);
      NodeRewind_->setEnabled(true);
      NodeStop_->setEnabled(true);
      // The maximum must be set before the value, because a slider clamps its value to its range;
      // with the initial range of 0 to 0 the position would be cut to 0.
      TrackBar_->setMaximum(Milliseconds(player_->Duration()));
      TrackBar_->setValue(Milliseconds(player_->Position()));
      btnPlay2_->setIcon(StandardIcon(*btnPlay2_, QStyle::SP_MediaStop));
      SetPlayTag(kTagPlaying);
      HiTimer1_->start();
      btnPlay_->setEnabled(false);
      for (QToolButton* b : {btnPause_, btnStop_, btnFastForward_, btnRewind_})
        b->setEnabled(true);
      // The stopped state puts the player back to rate 1.0 but leaves the speed slider where it
      // was, so the chosen speed is applied again at each start: position 12 gives 1.2.
      player_->SetRate(TrackBarSpeed_->value() / 10.0);
      return;
    case PlayState::kStopped:
      NodeFastForward_->setEnabled(false);
      NodeRewind_->setEnabled(false);
      NodeStop_->setEnabled(false);
      btnPlay2_->setIcon(StandardIcon(*btnPlay2_, QStyle::SP_MediaPlay));
      SetPlayTag(kTagStopped);
      HiTimer1_->stop();
      TrackBar_->setEnabled(false);
      TrackBar_->hide();
      playing_start_time_ = kNoStartTime;
      LEDDisplay_->clear();
      player_->SetRate(1.0);
      btnPlay_->setEnabled(true);
      for (QToolButton* b : {btnPause_, btnStop_, btnFastForward_, btnRewind_})
        b->setEnabled(false);
      return;
    case PlayState::kPaused:
      NodeFastForward_->setEnabled(false);
      NodeRewind_->setEnabled(false);
      NodeStop_->setEnabled(true);
      btnPlay2_->setIcon(StandardIcon(*btnPlay2_, QStyle::SP_MediaPlay));
      SetPlayTag(kTagPaused);
      // While paused, btnPlay2 starts the selected record from its file, whereas btnPlay resumes
      // the paused one.
      btnPlay2_->setEnabled(true);
      HiTimer1_->stop();
      btnPlay_->setEnabled(true);
      btnStop_->setEnabled(true);
      for (QToolButton* b : {btnPause_, btnFastForward_, btnRewind_})
        b->setEnabled(false);
      return;
  }
}

// Setting the value emits valueChanged when it differs from the old one, and that is what updates
// the time label. During a drag the slider belongs to the mouse.
void PlayBar::TimerTick() {
  if (!position_dragging_) TrackBar_->setValue(Milliseconds(player_->Position()));
}

// Shows either the time since the recording began or the time of day at which that moment was
// recorded. With a start time worth 36000 seconds and the slider at 2500, the second mode formats
// 36002500 ms. It also runs during a drag, so the label previews the position before the seek.
void PlayBar::PositionChanged(int position) {
  const long long ms = show_played_time_ ? position
                                         : core::TimeStrToSeconds(playing_start_time_) * 1000LL +
                                               static_cast<long long>(position);
  LEDDisplay_->setText(ToQString(core::MillisecondsToTimeStr(ms)));
}

// Seeks once, at the end of the drag, then lets TimerTick move the slider again. The integer
// division drops the milliseconds: a slider at 2700 seeks to second 2.
void PlayBar::PositionReleased() {
  player_->SetPosition(TrackBar_->value() / 1000);
  position_dragging_ = false;
}

// Only the mode and the button's hint change here; the label takes up the new mode at the next
// change of the slider's value.
void PlayBar::ToggleShowingTime() {
  show_played_time_ = !show_played_time_;
  btnChangeShowingTime_->setToolTip(
      Text(show_played_time_ ? TextId::MsgShowOccurTime : TextId::MsgShowElapsedTime));
}

void PlayBar::SpeedChanged(int position) {
  player_->SetRate(position / 10.0);
}

// Reads mute and volume from the speakers line into the controls. The two reads can fail
// separately, and each failure is shown in its own message.
void PlayBar::LoadVolumeState() {
  const platform::SoundMixer mixer(*audio_);
  const platform::MixerMute mute = mixer.muted(MixerLine::kSpeakers);
  ShowMixerFault(mute.fault);
  speakers_muted_ = mute.muted;
  SetMuteTag(speakers_muted_ ? 1 : 0);
  const platform::MixerVolume volume = mixer.volume(MixerLine::kSpeakers);
  ShowMixerFault(volume.fault);
  {
    // Showing the line's volume writes nothing back to it.
    const QSignalBlocker quiet(TrackBarVolume_);
    TrackBarVolume_->setValue(volume.volume);
  }
  // With the slider's signals blocked, VolumeChanged did not run, so the percentage has to be
  // refreshed explicitly.
  RefreshVolumeHint();
}

void PlayBar::VolumeChanged(int position) {
  const platform::SoundMixer mixer(*audio_);
  ShowMixerFault(
      mixer.set_volume(MixerLine::kSpeakers, static_cast<std::uint32_t>(position)).fault);
  RefreshVolumeHint();
}

// The percentage is rounded down: 32767 of 65535 shows 49%. The check on the maximum prevents a
// division by zero.
void PlayBar::RefreshVolumeHint() {
  QString hint = QStringLiteral("放音音量控制");
  if (const int maximum = TrackBarVolume_->maximum(); maximum != 0)
    hint += QStringLiteral(" %1%").arg(TrackBarVolume_->value() * 100LL / maximum);
  TrackBarVolume_->setToolTip(hint);
}

// The new state is the opposite of the remembered flag, which LoadVolumeState first filled from
// the mixer; the mixer is not asked again.
void PlayBar::ToggleMute() {
  const platform::SoundMixer mixer(*audio_);
  const bool mute = !speakers_muted_;
  ShowMixerFault(mixer.set_muted(MixerLine::kSpeakers, mute).fault);
  speakers_muted_ = mute;
  SetMuteTag(mute ? 1 : 0);
}

// Returns silently on kNone, so callers can pass the result of each mixer call without testing it.
void PlayBar::ShowMixerFault(platform::MixerFault fault) {
  if (fault == platform::MixerFault::kNone) return;
  QMessageBox::information(panelPlay_, QString(), ToQString(platform::mixer_fault_text(fault)));
}

void PlayBar::ShowMissingFile(const std::string& stored_path) {
  // The texts are fetched once, so the title and the message come from the same set.
  const auto texts = state_.Texts.get();
  msg_->ShowModal(ToQString((*texts)[TextId::MsgBoxError]),
                  ToQString(core::FormatText((*texts)[TextId::LogCantFindFile], {stored_path})));
}

// The tag is kept in a member so that TranslateCaptions can repeat the call after a language
// change. The icon and the enabled state of the button are set separately by ApplyState.
void PlayBar::SetPlayTag(int tag) {
  play_tag_ = tag;
  btnPlay2_->setProperty("tag", tag);
  const TextId hint = tag == kTagPlaying  ? TextId::MsgStopPlaying
                      : tag == kTagPaused ? TextId::MsgPlayPaused
                                          : TextId::MsgPlay;
  btnPlay2_->setToolTip(Text(hint));
}

// Tag 1 means muted and 0 audible. The icon shows the present state, while the hint names what a
// click will do.
void PlayBar::SetMuteTag(int tag) {
  mute_tag_ = tag;
  btnVolumeMute_->setProperty("tag", tag);
  btnVolumeMute_->setIcon(StandardIcon(
      *btnVolumeMute_, tag == 1 ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
  btnVolumeMute_->setToolTip(Text(tag == 1 ? TextId::MsgCancelMute : TextId::MsgSetMute));
}

// selectedRows() promises no order by row, so the smallest is searched for: a selection made as 7,
// then 3, gives row 3. The result is null without a selection or when the row lies beyond the
// model. It points to the model's record and is not a copy, so it should not be kept across a
// change of the model.
const core::ACallLogInfo* PlayBar::FirstSelected() const {
  const QItemSelectionModel* selection = calls_.selectionModel();
  if (selection == nullptr) return nullptr;
  int row = -1;
  for (const QModelIndex& index : selection->selectedRows())
    if (row < 0 || index.row() < row) row = index.row();
  if (row < 0 || row >= model_.rowCount()) return nullptr;
  return &model_.Record(row);
}

// Looks the text up on each call instead of caching it, so a hint set after a language change uses
// the texts current at that time.
QString PlayBar::Text(TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

}  // namespace kelvane::desktop
