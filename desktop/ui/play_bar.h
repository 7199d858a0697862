#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "core/playback/recording_player.h"

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QTimer;
class QToolButton;
class QTreeView;
class QWidget;

namespace kelvane::platform {
class AudioBackend;
enum class MixerFault;
}  // namespace kelvane::platform

namespace kelvane::core {
class CoreState;
struct ACallLogInfo;
enum class TextId : std::size_t;
}  // namespace kelvane::core

namespace kelvane::desktop {

class MsgForm;
class SearchResultModel;

// The search page's player: plays the recording of the first selected
// record on the sound output and mirrors the player's state in the page's
// play button (btnPlay2), the player bar (panelPlay, hidden until the first
// playback) and the play items of the record menu. Everything here runs on
// the page's thread; the player's state reports are queued to it.
class PlayBar : public QObject {
  Q_OBJECT

 public:
  // Tags of btnPlay2: the player state it shows.
  static constexpr int kTagStopped = 0;
  static constexpr int kTagPaused = 1;
  static constexpr int kTagPlaying = 2;
  // Speed slider: rate = position / 10.
  static constexpr int kSpeedMin = 5;
  static constexpr int kSpeedMax = 15;
  static constexpr int kSpeedNormal = 10;
  // Seek step of fast forward and rewind.
  static constexpr double kSeekSeconds = 2.5;

  // The widgets are made as children of `page`; the caller places
  // PlayButton() in its tool bar and Panel() below `calls`. `menu` gets the
  // play items. `calls`, `model`, `menu` and `state` outlive this object.
  PlayBar(core::CoreState& state, QTreeView& calls, SearchResultModel& model, QMenu& menu,
          std::shared_ptr<platform::AudioBackend> audio, QWidget& page);
  ~PlayBar() override;

  QToolButton* PlayButton() const { return btnPlay2_; }
  QWidget* Panel() const { return panelPlay_; }

  // The page's start: panel hidden, play button disabled, display on played
  // time, volume controls read from the mixer (or hidden without one).
  void InitFrame();
  // Re-reads the texts; hints follow the tags.
  void TranslateCaptions();
  // The results are released: the position timer stops.
  void ReleaseResults();

  // The selection changed; `first_selected` is the first selected record,
  // null when none.
  void SelectionChanged(const core::ACallLogInfo* first_selected);
  // The record menu is about to show.
  void MenuAboutToShow(const core::ACallLogInfo* first_selected);

  core::playback::PlayState State() const;
  // The file loaded in the player, empty when none.
  std::filesystem::path PlayingFile() const;
  // Stops and forgets the file (its record is being deleted).
  void StopAndClose();

  // Stops what plays; unless `stop_only`, or when nothing played, plays the
  // first selected record's recording.
  void ProcessPlay(bool stop_only);
  // A double-click on a row of the list.
  void CallsDoubleClicked();
  // Plays the next (step 1) or previous (step -1) record that has a
  // recording, selecting it; selects nothing when there is none.
  void PlayNeighbour(int step);
  // Seeks 2.5 s forward (or backward) while playing, within the recording.
  void SeekBy(bool forward);

  // Read by the page's tests.
  int PlayTag() const { return play_tag_; }
  int MuteTag() const { return mute_tag_; }
  bool ShowPlayedTime() const { return show_played_time_; }
  bool VolumeAvailable() const { return volume_available_; }

 private:
  void CreateWidgets(QWidget& page);
  void CreateMenuItems();
  void Connect();
  void ApplyState(core::playback::PlayState state);
  void TimerTick();
  void PositionChanged(int position);
  void PositionReleased();
  void ToggleShowingTime();
  void SpeedChanged(int position);
  void LoadVolumeState();
  void VolumeChanged(int position);
  void RefreshVolumeHint();
  void ToggleMute();
  void ShowMixerFault(platform::MixerFault fault);
  void ShowMissingFile(const std::string& stored_path);
  void SetPlayTag(int tag);
  void SetMuteTag(int tag);
  const core::ACallLogInfo* FirstSelected() const;
  QString Text(core::TextId id) const;

  core::CoreState& state_;
  QTreeView& calls_;
  SearchResultModel& model_;
  QMenu& menu_;
  std::shared_ptr<platform::AudioBackend> audio_;
  std::unique_ptr<core::playback::RecordingPlayer> player_;

  QToolButton* btnPlay2_ = nullptr;
  QWidget* panelPlay_ = nullptr;
  QToolButton* btnPlay_ = nullptr;
  QToolButton* btnPause_ = nullptr;
  QToolButton* btnStop_ = nullptr;
  QToolButton* btnPrevious_ = nullptr;
  QToolButton* btnNext_ = nullptr;
  QToolButton* btnRewind_ = nullptr;
  QToolButton* btnFastForward_ = nullptr;
  QSlider* TrackBar_ = nullptr;
  QLabel* LEDDisplay_ = nullptr;
  QToolButton* btnChangeShowingTime_ = nullptr;
  QSlider* TrackBarSpeed_ = nullptr;
  QToolButton* btnSpeedRestore_ = nullptr;
  QSlider* TrackBarVolume_ = nullptr;
  QToolButton* btnVolumeMute_ = nullptr;
  QLabel* labelVolumn_ = nullptr;
  QToolButton* btnClosePanelPlay_ = nullptr;
  QTimer* HiTimer1_ = nullptr;
  QAction* NodePlay_ = nullptr;
  QAction* NodeStop_ = nullptr;
  QAction* NodeFastForward_ = nullptr;
  QAction* NodeRewind_ = nullptr;
  MsgForm* msg_ = nullptr;

  std::string playing_start_time_ = "00:00:00";
  bool show_played_time_ = true;
  bool position_dragging_ = false;
  bool speakers_muted_ = false;
  bool volume_available_ = false;
  int play_tag_ = kTagStopped;
  int mute_tag_ = 0;
};

}  // namespace kelvane::desktop
