#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "channel_list_model.h"
#include "core/config/message_texts.h"
#include "main_page.h"

class QAction;
class QActionGroup;
class QListView;
class QListWidget;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeView;

namespace kelvane::core {
class CoreState;
class Recorder;
class RecorderThread;
}  // namespace kelvane::core

namespace kelvane::desktop {

class ChannelRefresher;
class MsgForm;

// The live view (TStateFrame): every channel and every box as they are now,
// redrawn from the channel and box tables every 300 ms; listening on the
// PC, push-to-talk, manual recording, the box panel with pause and the
// box's web switch, each done by the recorder. Everything runs on the
// user-interface thread; the manual recording commands go to the recorder's
// thread when it has one.
class TStateFrame : public MainPage {
  Q_OBJECT

 public:
  // `thread`, when given, ticks `recorder` (and outlives this frame).
  explicit TStateFrame(core::Recorder& recorder, QWidget* parent = nullptr,
                       core::RecorderThread* thread = nullptr);
  ~TStateFrame() override;

  // The line property dialog for a channel (which renames the channel).
  std::function<void(int channel)> EditLineProperties;
  // The device property dialog for a box.
  std::function<void(int board)> EditDeviceProperties;
  // The common one-button message (caption, text); a modal MsgForm when unset.
  std::function<void(const QString& caption, const QString& text)> ShowMessage;

  void InitFrame() override;
  void ShowFrame() override { StartRefresh(); }
  void TranslateCaptions(const core::TLanguageFile& language) override;
  void ReleaseFrame() override { StopRefresh(); }

  void StartRefresh();
  void StopRefresh();
  void BuildLists();
  // After the monitor column chooser.
  void RebuildColumns() override;
  void ApplyColumnWidths() override;
  void RefreshBoardCaptions();
  // Record and Stop recording follow the local-rights rule.
  void ApplyLocalRights() override;
  // Timer1 and Timer2.
  void RefreshStates();
  void ReadBoxStatus();

  // Moves PC listening to the active call; -1 for a channel outside the list.
  int FollowMonitor(int channel, bool started);
  // The shown position (sub-item index) of a monitor column; -1 when not shown.
  int ColumnIndexOf(std::string_view name) const;
  // The channel listened to on the PC, -1 none.
  int MonitoredChannel() const { return listened_; }
  bool MicTalking() const { return FMicTalking; }

  // Operator actions (buttons, menu items, keys).
  void Listen();
  void StopListening();
  void StartTalk();
  void StopTalk();
  void RecordSelected();
  void StopSelected();
  void EditSelectedLine();
  void SetIconView(bool icon_view);
  void SelectAll();
  void ShowBoardPanel(bool shown);
  void SwitchBoardCaption();
  void EnableOrDisableDev(int tag);
  void SetBoardWeb(bool enable);
  void EditSelectedBoard();
  void SelectBoardChannels();

  ChannelListModel& Model() { return *model_; }
  std::vector<int> SelectedChannels() const;
  int SelectedBoard() const;
  // The box list's hint for a box.
  QString BoardHint(int board) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sets the detail view's column widths from the shown columns.
  void FitColumnWidths();
  // The list's columns and the icons' cells as wide as the lines' texts.
  void FitToContents();
  void CreateComponents();
  void ConnectComponents();
  std::vector<ChannelListModel::Column> ShownColumns() const;
  void ResetChannelItems();
  void ApplyColumnTexts();
  void RefreshBoards();
  void ChannelSelectionChanged();
  void BoardSelectionChanged();
  void BoardMouseMove(int board);
  bool MayChange() const;
  bool LocalLoginBlocksSettings() const;
  void Alert();
  QString Text(core::TextId id) const;
  // Runs a command of the engine's recording state on the thread that ticks the recorder.
  void OnRecorderThread(std::function<void()> command);

  core::Recorder& recorder_;
  core::RecorderThread* thread_;
  core::CoreState& state_;
  std::unique_ptr<ChannelRefresher> refresher_;
  ChannelListModel* model_ = nullptr;
  std::vector<QIcon> icons_;
  QIcon box_icon_;

  QWidget* panelLineStates_ = nullptr;
  QWidget* panelTool_ = nullptr;
  QStackedWidget* views_ = nullptr;
  QTreeView* lvDevState_ = nullptr;
  QListView* lvDevStateIcons_ = nullptr;
  QToolButton* btnMonitor_ = nullptr;
  QToolButton* btnStopMon_ = nullptr;
  QToolButton* btnViewDetail_ = nullptr;
  QToolButton* btnViewIcon_ = nullptr;
  QToolButton* btnSetPro_ = nullptr;
  QToolButton* btnRecord_ = nullptr;
  QToolButton* btnStopRec_ = nullptr;
  QToolButton* btnShowDevicePanel_ = nullptr;
  QToolButton* btnMicTalk_ = nullptr;
  QWidget* panelBoardStates_ = nullptr;
  QWidget* panelParamTop_ = nullptr;
  QToolButton* btnClosePanel_ = nullptr;
  QToolButton* btnSwitchDevCaption_ = nullptr;
  QToolButton* btnEnableDev_ = nullptr;
  QToolButton* btnDisableDev_ = nullptr;
  QListWidget* lvBoards_ = nullptr;
  QTimer* Timer1_ = nullptr;
  QTimer* Timer2_ = nullptr;
  QMenu* PopupMenuChanStatus_ = nullptr;
  QAction* NodeChanSetting_ = nullptr;
  QAction* NodeViewIcon_ = nullptr;
  QAction* NodeViewDetail_ = nullptr;
  QAction* NodeSelAll_ = nullptr;
  QActionGroup* view_group_ = nullptr;
  QMenu* PopupMenuBrd_ = nullptr;
  QAction* NodeEnableDevWeb_ = nullptr;
  QAction* NodeDisableDevWeb_ = nullptr;
  QAction* NodeFenGe_ = nullptr;
  QAction* NodeDevPro_ = nullptr;
  MsgForm* msg_form_ = nullptr;

  bool FRunning = false;
  int FHintBoard = -1;
  bool FHintPending = false;
  bool FShowBoardAddress = true;
  bool FMicTalking = false;
  QString FTextConnected;
  QString FTextDisconnected;
  QString FTextIPAddress;
  QString FTextChannelCount;
  QString FTextSerial;
  QString comment_label_;
  std::vector<std::string> shown_names_;  // built-in names of the shown columns

  // Kept as state: a column change rebuilds the items but not the listening.
  int listened_ = -1;
  int talking_ = -1;
};

// Lets `frame` follow the recorder's calls: the notification, called on the
// recorder's thread, is handed to the frame's thread, and dropped when the
// frame is gone or `has_left` says the program has stopped.
void FollowCallsOf(core::Recorder& recorder, TStateFrame* frame, std::function<bool()> has_left);

}  // namespace kelvane::desktop
