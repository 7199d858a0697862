/*
 * Shows the recorder's lines in a table and an icon grid over one shared model, with a panel of
 * device boards below, and turns buttons, menus and the space key into listening, talking,
 * recording and settings commands. The constructor builds and wires the widgets, InitFrame applies
 * the stored view settings, and StartRefresh fills the lists and starts the timers that copy
 * recorder state into them. A model row is a channel index and a board item's row is a board
 * index, so selections translate directly into recorder arguments. Listening and talking are
 * tracked here as well as in the recorder, because a talk suspends listening and restores it
 * afterwards.
 */
#include "state_frame.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "channel_refresh.h"
#include "common_dialogs.h"
#include "core/access/local_rights.h"
#include "core/config/language_file.h"
#include "core/recorder/recorder.h"
#include "core/recorder/recorder_thread.h"
#include "core/state/core_state.h"
#include "core/views/channel_row.h"
#include "fit_to_texts.h"
#include "live_icons.h"
#include "platform/clock.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// Milliseconds between passes over the line and board states; work done in RefreshStates repeats
// at this rate, so it has to stay cheap.
constexpr int kRefreshMs = 300;
constexpr int kBoxStatusMs = 5000;
constexpr int kBoardPanelHeight = 160;
constexpr int kCloseButtonMargin = 5;
// Item data role holding the image number last given to a board item, so RefreshBoards can tell
// whether the icon has to change without comparing icons.
constexpr int kBoardImageRole = Qt::UserRole + 1;
// An icon's caption wraps after about this many characters; its cell keeps a
// margin around the icon and the caption.
constexpr int kIconCaptionChars = 12;
constexpr int kIconCellMargin = 12;

// Goes by the column's name, not its position, so the alignment follows a column wherever it
// stands in the shown set. A name not listed here is aligned left.
Qt::Alignment AlignmentOf(std::string_view name) {
  namespace mon = core::mon_column;
  if (name == mon::kChannel) return Qt::AlignRight;
  if (name == mon::kAgentID || name == mon::kRings || name == mon::kRecState ||
      name == mon::kStartMode)
    return Qt::AlignHCenter;
  return Qt::AlignLeft;
}

}  // namespace

// The widgets must exist before ConnectComponents runs, since it uses their pointers and the
// table's selection model. No timer is started here; the page stays still until StartRefresh.
TStateFrame::TStateFrame(core::Recorder& recorder, QWidget* parent, core::RecorderThread* thread)
    : MainPage(parent),
      recorder_(recorder),
      thread_(thread),
      state_(recorder.State()),
      refresher_(std::make_unique<ChannelRefresher>(recorder)),
      model_(new ChannelListModel(this)),
      icons_(LiveIcons()),
      box_icon_(ConnectedBoxIcon()) {
  setObjectName(QStringLiteral("TStateFrame"));
  model_->SetIcons(icons_);
  CreateComponents();
  ConnectComponents();
}

TStateFrame::~TStateFrame() = default;

// Only builds the widget tree, the timers and the menus. Qt parents own all of them, so the
// destructor deletes nothing by hand. Enabled states and the stored view are left to InitFrame.
void TStateFrame::CreateComponents() {
  const auto button = [this](QWidget* parent, const char* name, const QString& caption,
                             QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setIcon(style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
  };

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  panelLineStates_ = new QWidget(this);
  panelLineStates_->setObjectName(QStringLiteral("panelLineStates"));
  auto* lines = new QVBoxLayout(panelLineStates_);
  lines->setContentsMargins(0, 0, 0, 0);
  panelTool_ = new QWidget(panelLineStates_);
  panelTool_->setObjectName(QStringLiteral("panelTool"));
  auto* tool = new QHBoxLayout(panelTool_);
  tool->setContentsMargins(2, 2, 2, 2);
  btnMonitor_ = button(panelTool_, "btnMonitor", QStringLiteral("监听"), QStyle::SP_MediaVolume);
  btnStopMon_ =
      button(panelTool_, "btnStopMon", QStringLiteral("停止监听"), QStyle::SP_MediaVolumeMuted);
  btnViewDetail_ = button(panelTool_, "btnViewDetail", QStringLiteral("详细信息"),
                          QStyle::SP_FileDialogDetailedView);
  btnViewIcon_ =
      button(panelTool_, "btnViewIcon", QStringLiteral("图标"), QStyle::SP_FileDialogListView);
  btnSetPro_ =
      button(panelTool_, "btnSetPro", QStringLiteral("通道设置"), QStyle::SP_FileDialogInfoView);
  btnRecord_ = button(panelTool_, "btnRecord", QStringLiteral("开始录音"), QStyle::SP_MediaPlay);
  btnStopRec_ = button(panelTool_, "btnStopRec", QStringLiteral("停止录音"), QStyle::SP_MediaStop);
  btnMicTalk_ =
      button(panelTool_, "btnMicTalk", QStringLiteral("对讲"), QStyle::SP_MediaSeekForward);
  btnShowDevicePanel_ =
      button(panelTool_, "btnShowDevicePanel", QStringLiteral("设备"), QStyle::SP_ComputerIcon);
  for (QToolButton* b : {btnMonitor_, btnStopMon_, btnViewDetail_, btnViewIcon_, btnSetPro_,
                         btnRecord_, btnStopRec_, btnMicTalk_})
    tool->addWidget(b);
  tool->addStretch(1);
  tool->addWidget(btnShowDevicePanel_);
  lines->addWidget(panelTool_);

  views_ = new QStackedWidget(panelLineStates_);
  lvDevState_ = new QTreeView(views_);
  lvDevState_->setObjectName(QStringLiteral("lvDevState"));
  lvDevState_->setModel(model_);
  lvDevState_->setRootIsDecorated(false);
  lvDevState_->setItemsExpandable(false);
  lvDevState_->setUniformRowHeights(true);
  lvDevState_->setAllColumnsShowFocus(true);
  lvDevState_->setIconSize(QSize(16, 16));
  lvDevStateIcons_ = new QListView(views_);
  lvDevStateIcons_->setObjectName(QStringLiteral("lvDevStateIcons"));
  lvDevStateIcons_->setModel(model_);
  // Both views share the table's selection model, so a selection made in one is there in the other
  // and SelectedChannels needs to ask only the table. This has to come after both setModel calls:
  // setModel gives a view a new selection model, and a shared one must belong to the same model.
  lvDevStateIcons_->setSelectionModel(lvDevState_->selectionModel());
  lvDevStateIcons_->setViewMode(QListView::IconMode);
  lvDevStateIcons_->setMovement(QListView::Static);
  lvDevStateIcons_->setResizeMode(QListView::Adjust);
  lvDevStateIcons_->setWrapping(true);
  lvDevStateIcons_->setUniformItemSizes(true);
  lvDevStateIcons_->setIconSize(QSize(32, 32));
  lvDevStateIcons_->setWordWrap(true);
  lvDevStateIcons_->setTextElideMode(Qt::ElideNone);
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(lvDevState_),
                                  static_cast<QAbstractItemView*>(lvDevStateIcons_)}) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees the space key before the view does, which lets eventFilter use it for
    // talking.
    view->installEventFilter(this);
    views_->addWidget(view);
  }
  lines->addWidget(views_, 1);
  root->addWidget(panelLineStates_, 1);

  panelBoardStates_ = new QWidget(this);
  panelBoardStates_->setObjectName(QStringLiteral("panelBoardStates"));
  panelBoardStates_->setFixedHeight(kBoardPanelHeight);
  auto* boards = new QVBoxLayout(panelBoardStates_);
  boards->setContentsMargins(0, 0, 0, 0);
  boards->setSpacing(0);
  panelParamTop_ = new QWidget(panelBoardStates_);
  panelParamTop_->setObjectName(QStringLiteral("panelParamTop"));
  auto* top = new QHBoxLayout(panelParamTop_);
  top->setContentsMargins(2, 2, kCloseButtonMargin, 2);
  btnSwitchDevCaption_ = button(panelParamTop_, "btnSwitchDevCaption", QStringLiteral("切换显示"),
                                QStyle::SP_BrowserReload);
  btnEnableDev_ = button(panelParamTop_, "btnEnableDev", QStringLiteral("允许使用"),
                         QStyle::SP_DialogYesButton);
  btnDisableDev_ = button(panelParamTop_, "btnDisableDev", QStringLiteral("暂停使用"),
                          QStyle::SP_DialogNoButton);
  // The tag tells the two buttons apart in their common handler: EnableOrDisableDev takes 0 as
  // enable and any other value as disable.
  btnEnableDev_->setProperty("Tag", 0);
  btnDisableDev_->setProperty("Tag", 1);
  btnClosePanel_ = button(panelParamTop_, "btnClosePanel", QStringLiteral("关闭"),
                          QStyle::SP_TitleBarCloseButton);
  top->addWidget(btnSwitchDevCaption_);
  top->addWidget(btnEnableDev_);
  top->addWidget(btnDisableDev_);
  top->addStretch(1);
  top->addWidget(btnClosePanel_);
  boards->addWidget(panelParamTop_);
  lvBoards_ = new QListWidget(panelBoardStates_);
  lvBoards_->setObjectName(QStringLiteral("lvBoards"));
  lvBoards_->setViewMode(QListView::IconMode);
  lvBoards_->setMovement(QListView::Static);
  lvBoards_->setResizeMode(QListView::Adjust);
  lvBoards_->setWrapping(true);
  lvBoards_->setIconSize(QSize(32, 32));
  lvBoards_->setGridSize(QSize(120, 60));
  lvBoards_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvBoards_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Without tracking, Qt reports moves only while a mouse button is held, and BoardMouseMove would
  // not follow a hovering pointer. The filter below sits on the viewport because that is the
  // widget that receives the mouse events.
  lvBoards_->setMouseTracking(true);
  lvBoards_->viewport()->installEventFilter(this);
  boards->addWidget(lvBoards_, 1);
  root->addWidget(panelBoardStates_);

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  Timer1_->setInterval(kRefreshMs);
  Timer2_ = new QTimer(this);
  Timer2_->setObjectName(QStringLiteral("Timer2"));
  Timer2_->setInterval(kBoxStatusMs);

  PopupMenuChanStatus_ = new QMenu(this);
  PopupMenuChanStatus_->setObjectName(QStringLiteral("PopupMenuChanStatus"));
  NodeChanSetting_ = PopupMenuChanStatus_->addAction(QStringLiteral("通道设置..."));
  NodeChanSetting_->setObjectName(QStringLiteral("NodeChanSetting"));
  PopupMenuChanStatus_->addSeparator();
  NodeViewIcon_ = PopupMenuChanStatus_->addAction(QStringLiteral("图标"));
  NodeViewIcon_->setObjectName(QStringLiteral("NodeViewIcon"));
  NodeViewDetail_ = PopupMenuChanStatus_->addAction(QStringLiteral("详细信息"));
  NodeViewDetail_->setObjectName(QStringLiteral("NodeViewDetail"));
  // An action group is exclusive by default, so checking one of the two view entries unchecks the
  // other; InitFrame and SetIconView therefore only ever check one.
  view_group_ = new QActionGroup(this);
  for (QAction* item : {NodeViewIcon_, NodeViewDetail_}) {
    item->setCheckable(true);
    view_group_->addAction(item);
  }
  PopupMenuChanStatus_->addSeparator();
  NodeSelAll_ = PopupMenuChanStatus_->addAction(QStringLiteral("全选"));
  NodeSelAll_->setObjectName(QStringLiteral("NodeSelAll"));
  NodeSelAll_->setShortcut(QKeySequence::SelectAll);

  PopupMenuBrd_ = new QMenu(this);
  PopupMenuBrd_->setObjectName(QStringLiteral("PopupMenuBrd"));
  NodeEnableDevWeb_ = PopupMenuBrd_->addAction(QStringLiteral("开启设备的Web服务"));
  NodeEnableDevWeb_->setObjectName(QStringLiteral("NodeEnableDevWeb"));
  NodeDisableDevWeb_ = PopupMenuBrd_->addAction(QStringLiteral("关闭设备的Web服务"));
  NodeDisableDevWeb_->setObjectName(QStringLiteral("NodeDisableDevWeb"));
  NodeFenGe_ = PopupMenuBrd_->addSeparator();
  NodeFenGe_->setObjectName(QStringLiteral("NodeFenGe"));
  NodeDevPro_ = PopupMenuBrd_->addAction(QStringLiteral("设备属性..."));
  NodeDevPro_->setObjectName(QStringLiteral("NodeDevPro"));
}

void TStateFrame::ConnectComponents() {
  connect(btnMonitor_, &QToolButton::clicked, this, &TStateFrame::Listen);
  connect(btnStopMon_, &QToolButton::clicked, this, &TStateFrame::StopListening);
  connect(btnViewDetail_, &QToolButton::clicked, this, [this] { SetIconView(false); });
  connect(btnViewIcon_, &QToolButton::clicked, this, [this] { SetIconView(true); });
  connect(btnSetPro_, &QToolButton::clicked, this, &TStateFrame::EditSelectedLine);
  connect(btnRecord_, &QToolButton::clicked, this, &TStateFrame::RecordSelected);
  connect(btnStopRec_, &QToolButton::clicked, this, &TStateFrame::StopSelected);
  // Talking lasts as long as the button is held: the press starts it and the release ends it, just
  // as with the space key in eventFilter.
  connect(btnMicTalk_, &QToolButton::pressed, this, &TStateFrame::StartTalk);
  connect(btnMicTalk_, &QToolButton::released, this, &TStateFrame::StopTalk);
  connect(btnShowDevicePanel_, &QToolButton::clicked, this, [this] { ShowBoardPanel(true); });
  connect(btnClosePanel_, &QToolButton::clicked, this, [this] { ShowBoardPanel(false); });
  connect(btnSwitchDevCaption_, &QToolButton::clicked, this, &TStateFrame::SwitchBoardCaption);
  for (QToolButton* b : {btnEnableDev_, btnDisableDev_})
    connect(b, &QToolButton::clicked, this,
            [this, b] { EnableOrDisableDev(b->property("Tag").toInt()); });
  connect(Timer1_, &QTimer::timeout, this, &TStateFrame::RefreshStates);
  connect(Timer2_, &QTimer::timeout, this, &TStateFrame::ReadBoxStatus);

  // One connection covers both views, since they share this selection model.
  connect(lvDevState_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TStateFrame::ChannelSelectionChanged);
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(lvDevState_),
                                  static_cast<QAbstractItemView*>(lvDevStateIcons_)}) {
    connect(view, &QAbstractItemView::doubleClicked, this, [this] {
      if (!SelectedChannels().empty()) Listen();
    });
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      // Item views report the menu position in viewport coordinates, so it is mapped from the
      // viewport and not from the view with its header and frame.
      PopupMenuChanStatus_->popup(view->viewport()->mapToGlobal(at));
    });
  }
  connect(NodeChanSetting_, &QAction::triggered, this, &TStateFrame::EditSelectedLine);
  connect(NodeViewIcon_, &QAction::triggered, this, [this] { SetIconView(true); });
  connect(NodeViewDetail_, &QAction::triggered, this, [this] { SetIconView(false); });
  connect(NodeSelAll_, &QAction::triggered, this, &TStateFrame::SelectAll);

  connect(lvBoards_, &QListWidget::itemSelectionChanged, this, &TStateFrame::BoardSelectionChanged);
  connect(lvBoards_, &QListWidget::itemDoubleClicked, this, &TStateFrame::SelectBoardChannels);
  connect(lvBoards_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenuBrd_->popup(lvBoards_->viewport()->mapToGlobal(at));
  });
  // The entries act on the selected board, so they are hidden, separator included, each time the
  // menu opens without one.
  connect(PopupMenuBrd_, &QMenu::aboutToShow, this, [this] {
    const bool selected = SelectedBoard() >= 0;
    for (QAction* item : {NodeEnableDevWeb_, NodeDisableDevWeb_, NodeFenGe_, NodeDevPro_})
      item->setVisible(selected);
  });
  connect(NodeEnableDevWeb_, &QAction::triggered, this, [this] { SetBoardWeb(true); });
  connect(NodeDisableDevWeb_, &QAction::triggered, this, [this] { SetBoardWeb(false); });
  connect(NodeDevPro_, &QAction::triggered, this, &TStateFrame::EditSelectedBoard);
}

QString TStateFrame::Text(TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

// Puts the page into its starting state: default hint texts, selection-dependent buttons disabled,
// and the stored view applied. It has to run before StartRefresh, because it clears FRunning
// without touching the timers.
void TStateFrame::InitFrame() {
  FTextConnected = QStringLiteral("设备已连接");
  FTextDisconnected = QStringLiteral("设备已断开");
  FTextIPAddress = QStringLiteral("IP 地址");
  FTextChannelCount = QStringLiteral("通道数");
  FTextSerial = QStringLiteral("序列号");
  comment_label_ = QStringLiteral("备注：");
  FRunning = false;
  FHintPending = false;
  FHintBoard = -1;
  for (QToolButton* b : {btnMonitor_, btnStopMon_, btnRecord_, btnStopRec_, btnMicTalk_})
    b->setEnabled(false);
  btnSetPro_->setEnabled(false);
  btnShowDevicePanel_->setVisible(false);
  const auto settings = state_.SystemSettings.get();
  // A stored mode of 0 shows addresses on the boards; SwitchBoardCaption writes the same 0 or 1
  // back.
  FShowBoardAddress = settings->ViewStyle.DevViewMode == 0;
  // The tooltip announces what a click would bring, so its text is the one for the opposite of the
  // current mode.
  btnSwitchDevCaption_->setToolTip(
      Text(FShowBoardAddress ? TextId::LogShowDevComment : TextId::LogShowDevIPAddr));
  btnEnableDev_->setToolTip(Text(TextId::LogEnableDevice));
  btnDisableDev_->setToolTip(Text(TextId::LogDisableDevice));
  btnEnableDev_->setEnabled(false);
  btnDisableDev_->setEnabled(false);
  const bool icon_view = settings->ViewStyle.ChanViewMode == 0;
  views_->setCurrentWidget(icon_view ? static_cast<QWidget*>(lvDevStateIcons_) : lvDevState_);
  // The model is switched before FitToContents, which measures captions through the model and so
  // must see the mode that will be shown.
  model_->SetIconView(icon_view);
  FitToContents();
  (icon_view ? NodeViewIcon_ : NodeViewDetail_)->setChecked(true);
  btnViewIcon_->setEnabled(!icon_view);
  btnViewDetail_->setEnabled(icon_view);
  // The same setting decides in eventFilter whether the space key talks, so the button and the key
  // are available together.
  btnMicTalk_->setVisible(settings->FuncControl.MicFunc);
  FMicTalking = false;
}

// Replaces the texts set by InitFrame. Hints are composed when needed, so new words appear in the
// next hint; column captions and button tooltips have to be pushed to their widgets here.
void TStateFrame::TranslateCaptions(const core::TLanguageFile& language) {
  ApplyColumnTexts();
  FTextConnected = ToQString(language.GetText("DevState.Connected"));
  FTextDisconnected = ToQString(language.GetText("DevState.Disconnected"));
  FTextIPAddress = ToQString(language.GetText("DevState.IPAddress"));
  FTextChannelCount = ToQString(language.GetText("DevState.ChannelCount"));
  FTextSerial = ToQString(language.GetText("DevState.SerialNumber"));
  // The word for a board's comment is borrowed from a label of the settings form. An empty value
  // is ignored and leaves the present label in place; if several lines match, the last one counts.
  for (const core::FormLine& line : language.FormSection("TSysSettingsForm")) {
    if (line.component == "labelDevComment" && line.property == "Caption" && !line.value.empty())
      comment_label_ = ToQString(line.value);
  }
  btnSwitchDevCaption_->setToolTip(
      Text(FShowBoardAddress ? TextId::LogShowDevComment : TextId::LogShowDevIPAddr));
  btnEnableDev_->setToolTip(Text(TextId::LogEnableDevice));
  btnDisableDev_->setToolTip(Text(TextId::LogDisableDevice));
}

// A call while already running does nothing, so the lists are not rebuilt and the selection is
// kept. The lists are filled before the timer starts, so the first pass finds its rows.
void TStateFrame::StartRefresh() {
  if (FRunning) return;
  FRunning = true;
  BuildLists();
  Timer1_->start();
  if (state_.SystemSettings.get()->CommonInfo.AppFuncType == 1) Timer2_->start();
}

void TStateFrame::StopRefresh() {
  FRunning = false;
  Timer1_->stop();
}

// Keeps the order of the column set. ResetChannelItems fills shown_names_ in that same order, and
// the captions and widths sent to the model later are matched by position too.
std::vector<ChannelListModel::Column> TStateFrame::ShownColumns() const {
  std::vector<ChannelListModel::Column> columns;
  const auto set = state_.MonColumnSet.get();
  for (const core::AColumnInfo& c : set->ShownColumns())
    columns.push_back({c.Id, ToQString(c.Caption), c.Width, AlignmentOf(c.Name)});
  return columns;
}

// Gives the model one row per channel and rebuilds shown_names_ beside the columns, so that an
// index from ColumnIndexOf fits the model's column list. Anything that changes which columns are
// shown, or their order, has to come through here; ApplyColumnTexts and ApplyColumnWidths only
// update the existing ones.
void TStateFrame::ResetChannelItems() {
  model_->Reset(state_.ChannelTable.ChannelCount.load(), ShownColumns());
  shown_names_.clear();
  const auto set = state_.MonColumnSet.get();
  for (const core::AColumnInfo& c : set->ShownColumns())
    shown_names_.push_back(c.Name);
  lvDevState_->header()->resizeSection(0, ChannelListModel::kFirstColumnWidth);
  FitColumnWidths();
}

void TStateFrame::FitColumnWidths() {
  // The stored width, widened where the header's text (in the header's font,
  // with the style's margins) or a line's text would be cut.
  QHeaderView* header = lvDevState_->header();
  // The shown columns begin at header section 1, hence the shift by one: column 0 is section 1.
  // With a stored width of 60 and a header needing 75 the section gets 75; with a stored 90 it
  // stays at 90. Starting from the stored width also drops any widening left from earlier texts.
  const auto& columns = model_->Columns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const int section = static_cast<int>(c) + 1;
    header->resizeSection(section, std::max(columns[c].width, header->sectionSizeHint(section)));
  }
  FitColumnsToContents(*lvDevState_);
}

// Sends only captions, in shown order, without resetting the rows. The widths are fitted again
// because a translated caption may need more room than the old one.
void TStateFrame::ApplyColumnTexts() {
  std::vector<QString> captions;
  for (const auto& column : ShownColumns())
    captions.push_back(column.caption);
  model_->SetColumnCaptions(captions);
  FitColumnWidths();
}

// Starts both lists afresh. Boards are added in index order, so an item's row is its board's
// index; SelectedBoard, RefreshBoards and BoardHint depend on that. Items begin with the
// unconnected image, and the next RefreshBoards sets the real one.
void TStateFrame::BuildLists() {
  ResetChannelItems();
  lvBoards_->clear();
  const auto texts = state_.Texts.get();
  const int boards = state_.BoardTable.BoardCount.load();
  for (int b = 0; b < boards; ++b) {
    const auto board = state_.CopyBoard(b);
    // Ends the list instead of skipping the board: if board 1 of 3 were left out, board 2 would
    // land on row 1 and commands would reach the wrong board.
    if (!board) break;
    auto* item =
        new QListWidgetItem(icons_[core::kImageBoxNotConnected],
                            ToQString(core::BoardCaption(*board, FShowBoardAddress, *texts)));
    item->setData(kBoardImageRole, core::kImageBoxNotConnected);
    lvBoards_->addItem(item);
  }
}

void TStateFrame::RebuildColumns() {
  Timer1_->stop();
  ResetChannelItems();
  Timer1_->start();
}

// Takes over changed widths without resetting the model; the list must match the shown columns by
// position.
void TStateFrame::ApplyColumnWidths() {
  std::vector<int> widths;
  const auto set = state_.MonColumnSet.get();
  for (const core::AColumnInfo& c : set->ShownColumns())
    widths.push_back(c.Width);
  model_->SetColumnWidths(widths);
  FitColumnWidths();
}

// Returns the position among the shown columns, or -1 for a column that is not shown. The matching
// header section is one higher.
int TStateFrame::ColumnIndexOf(std::string_view name) const {
  const auto it = std::find(shown_names_.begin(), shown_names_.end(), name);
  return it == shown_names_.end() ? -1 : static_cast<int>(it - shown_names_.begin());
}

// One tick of Timer1. Lines and boards are brought up to date first and FitToContents comes last,
// so that it measures the new texts.
void TStateFrame::RefreshStates() {
  // The device library can start after the page was built: the first box
  // added in the settings starts it without a restart.
  if (model_->rowCount() == 0 && state_.ChannelTable.ChannelCount.load() > 0) BuildLists();
  if (state_.ChannelTable.ChannelCount.load() > 0)
    refresher_->Pass(*model_, recorder_.Clock().now());
  RefreshBoards();
  FitToContents();
}

// Runs at every refresh, since names and states change the texts. An icon's cell must hold the
// longest single word, which wrapping cannot break at a space, and otherwise up to
// kIconCaptionChars average characters of the caption.
void TStateFrame::FitToContents() {
  FitColumnsToContents(*lvDevState_);
  // Each icon's cell takes the widest line's caption, on up to two lines.
  const QFontMetrics metrics = lvDevStateIcons_->fontMetrics();
  // With an average character of 7 pixels the caption limit is 84. A caption 200 wide whose
  // longest word is 60 gives 84; a word of 100 would raise it to 100. For 84, a 32 pixel icon and
  // a line spacing of 16, the cell becomes 96 wide and 76 high.
  int widest = 0;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QString text =
        model_->index(row, lvDevStateIcons_->modelColumn()).data(Qt::DisplayRole).toString();
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      widest = std::max(widest, metrics.horizontalAdvance(word));
    widest = std::max(widest, std::min(metrics.horizontalAdvance(text),
                                       kIconCaptionChars * metrics.averageCharWidth()));
  }
  const QSize icon = lvDevStateIcons_->iconSize();
  const QSize grid(std::max(widest, icon.width()) + kIconCellMargin,
                   icon.height() + 2 * metrics.lineSpacing() + kIconCellMargin);
  // Setting the grid makes the view lay out its items again, so it is done only when the size has
  // really changed.
  if (lvDevStateIcons_->gridSize() != grid) lvDevStateIcons_->setGridSize(grid);
}

// The setting is tested again at each tick, so that once it changes the timer no longer leads to a
// read.
void TStateFrame::ReadBoxStatus() {
  if (state_.SystemSettings.get()->CommonInfo.AppFuncType == 1) recorder_.ReadBoxStatus();
}

// Copies the board rows under the lock and updates the widgets after releasing it, so threads that
// need the table do not wait for drawing work.
void TStateFrame::RefreshBoards() {
  std::vector<core::ABoardInfo> boards;
  {
    std::lock_guard lock(state_.ChannelTableLock);
    // The table may hold more boards than the list has items, or fewer; the smaller count keeps
    // both the row access and the item lookup within range.
    const int count = std::min(state_.BoardTable.BoardCount.load(), lvBoards_->count());
    for (int b = 0; b < count; ++b)
      boards.push_back(state_.BoardTable.rows[b]);
  }
  const auto texts = state_.Texts.get();
  for (std::size_t b = 0; b < boards.size(); ++b) {
    QListWidgetItem* item = lvBoards_->item(static_cast<int>(b));
    const int image = boards[b].Connected ? core::kImageListening : core::kImageBoxNotConnected;
    // Icon and text are set only when they differ, which spares the list a repaint at every tick.
    // For a connected board the image number serves as a marker only; the icon shown is box_icon_.
    if (item->data(kBoardImageRole).toInt() != image) {
      item->setData(kBoardImageRole, image);
      item->setIcon(image == core::kImageListening ? box_icon_ : icons_[image]);
    }
    const QString caption = ToQString(core::BoardCaption(boards[b], FShowBoardAddress, *texts));
    if (item->text() != caption) item->setText(caption);
  }
}

void TStateFrame::RefreshBoardCaptions() {
  RefreshBoards();
}

// The selection lists one index per cell, so the set merges the cells of a row and sorts the rows:
// rows 5 and 2 selected across 8 columns come as 16 indexes and give 2, 5. The first element is
// thus the lowest channel, not the one clicked first. Rows beyond the present channel count are
// dropped.
std::vector<int> TStateFrame::SelectedChannels() const {
  std::set<int> rows;
  for (const QModelIndex& index : lvDevState_->selectionModel()->selectedIndexes())
    rows.insert(index.row());
  const int count = state_.ChannelTable.ChannelCount.load();
  std::vector<int> channels;
  for (int row : rows)
    if (row >= 0 && row < count) channels.push_back(row);
  return channels;
}

// Returns -1 when nothing is selected or when the item's row is no longer a valid board index;
// callers must test for it before using the result.
int TStateFrame::SelectedBoard() const {
  const QList<QListWidgetItem*> items = lvBoards_->selectedItems();
  if (items.isEmpty()) return -1;
  const int b = lvBoards_->row(items.front());
  return state_.BoardTable.in_range(b) ? b : -1;
}

bool TStateFrame::MayChange() const {
  return core::LocalChangesAllowed(state_);
}

// True while the local account is switched on and nobody is logged in. It only governs the
// settings button; EditSelectedLine makes its own check through MayChange.
bool TStateFrame::LocalLoginBlocksSettings() const {
  return state_.SystemSettings.get()->LocalAccount.Enable && !state_.LocalLoggedIn.load();
}

// A ShowMessage callback, when set, takes the place of the dialog. Otherwise the dialog is created
// on first use and kept for later alerts, owned by the page.
void TStateFrame::Alert() {
  const QString caption = Text(TextId::MsgBoxAlerting);
  const QString text = Text(TextId::LogOperationFail);
  if (ShowMessage) {
    ShowMessage(caption, text);
    return;
  }
  if (msg_form_ == nullptr) msg_form_ = new MsgForm(state_.Texts, this);
  msg_form_->ShowModal(caption, text);
}

void TStateFrame::ChannelSelectionChanged() {
  const bool selected = !SelectedChannels().empty();
  btnMonitor_->setEnabled(selected);
  // Starting and stopping a recording are changes: offered as their commands
  // allow them.
  const bool may_change = MayChange();
  for (QToolButton* b : {btnRecord_, btnStopRec_})
    b->setEnabled(selected && may_change);
  // The talk button is only switched on here and stays on when the selection is cleared; StartTalk
  // does nothing without a selected line.
  if (selected) btnMicTalk_->setEnabled(true);
  btnSetPro_->setEnabled(selected && !LocalLoginBlocksSettings());
}

// A login or logout changes what the buttons may offer although the selection stays the same, so
// the selection handler is run again.
void TStateFrame::ApplyLocalRights() {
  ChannelSelectionChanged();
}

// Listens to the lowest selected channel. StartListening returns 0 on success, and the mark and
// the stop button change only then, so after a failure the page still shows what it showed before.
void TStateFrame::Listen() {
  const std::vector<int> selected = SelectedChannels();
  if (selected.empty()) return;
  const int c = selected.front();
  if (recorder_.StartListening(c) != 0) {
    Alert();
    return;
  }
  btnStopMon_->setEnabled(true);
  listened_ = c;
  model_->SetListened(c);
}

// Clears the mark as well, and -1 means that no line is listened to. StartTalk calls the recorder
// directly instead, because it needs the mark to survive.
void TStateFrame::StopListening() {
  recorder_.StopListening();
  btnStopMon_->setEnabled(false);
  listened_ = -1;
  model_->SetListened(-1);
}

// Reacts to a call starting or ending on a channel by deciding whether listening should move to
// another line. Returns -1 when the channel lies outside the table or the model, otherwise 0,
// whether or not anything changed.
int TStateFrame::FollowMonitor(int channel, bool started) {
  const int count = state_.ChannelTable.ChannelCount.load();
  if (channel < 0 || channel >= count || channel >= model_->rowCount()) return -1;
  // The states are copied under the lock so that the recorder calls further down run without it.
  // The decisions then rest on this one copy, even if a line changes meanwhile.
  std::vector<std::int32_t> lines;  // line states
  {
    std::lock_guard lock(state_.ChannelTableLock);
    for (int i = 0; i < count; ++i)
      lines.push_back(state_.ChannelTable.rows[i].LineState);
  }
  const bool listened_off_hook =
      listened_ >= 0 && listened_ < count && lines[listened_] == core::line_state::kOffHook;
  // A listened line that is off hook is left alone unless the call ending is its own. Listening to
  // 2 while it is off hook, a start or end on 5 changes nothing; if 2 is on hook, either event
  // leads to the search below. The end of a call on 2 itself stops the listening first.
  if (!started) {
    if (channel == listened_)
      StopListening();
    else if (listened_off_hook)
      return 0;
  } else if (channel == listened_ || listened_off_hook) {
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (lines[i] != core::line_state::kOffHook || i == listened_) continue;
    if (recorder_.StartListening(i) != 0) continue;
    btnStopMon_->setEnabled(true);
    listened_ = i;
    model_->SetListened(i);
  }
  return 0;
}

// The button and the space key both lead here, so a second start during a talk is ignored. The
// talk is started before listening is suspended: if it fails, the user is alerted and the
// listening goes on undisturbed.
void TStateFrame::StartTalk() {
  if (FMicTalking) return;
  const std::vector<int> selected = SelectedChannels();
  if (selected.empty()) return;
  const int c = selected.front();
  if (recorder_.StartTalking(c) != 0) {
    Alert();
    return;
  }
  // The monitor mark stays: listening resumes when the talk ends.
  if (listened_ >= 0) recorder_.StopListening();
  FMicTalking = true;
  talking_ = c;
  model_->SetTalking(c);
}

// Does nothing without a running talk, so a release that follows a failed start is harmless.
// Listening is resumed through the recorder and not through Listen, which would take the selected
// line; the selection may have changed since, while listened_ still names the right one.
void TStateFrame::StopTalk() {
  if (!FMicTalking) return;
  recorder_.StopTalking();
  talking_ = -1;
  model_->SetTalking(-1);
  FMicTalking = false;
  if (listened_ >= 0) recorder_.StartListening(listened_);
}

// Without a recorder thread the command runs at once in the caller. With one it may run after the
// caller has returned, so a command must own its data: callers copy the channel list and capture
// the recorder instead of the page.
void TStateFrame::OnRecorderThread(std::function<void()> command) {
  if (thread_ != nullptr)
    thread_->Post(std::move(command));
  else
    command();
}

// The right is checked again when the command is given, not only when the button was enabled. The
// selection is read here, on the page's side, so the command applies to the lines selected at the
// click even if it runs later.
void TStateFrame::RecordSelected() {
  if (!MayChange()) return;
  // Lines that are not manual or not idle are passed over.
  OnRecorderThread([&recorder = recorder_, channels = SelectedChannels()] {
    for (int c : channels)
      recorder.StartManualRecording(c);
  });
}

void TStateFrame::StopSelected() {
  // Stopping a recording loses the rest of the call: only for those who may change lines.
  if (!MayChange()) return;
  OnRecorderThread([&recorder = recorder_, channels = SelectedChannels()] {
    for (int c : channels)
      recorder.StopRecording(c);
  });
}

// Opens the lowest selected line only, even when several are selected. Without an
// EditLineProperties callback nothing happens.
void TStateFrame::EditSelectedLine() {
  if (!MayChange() || !EditLineProperties) return;
  const std::vector<int> selected = SelectedChannels();
  if (!selected.empty()) EditLineProperties(selected.front());
}

// Besides switching the view it stores the choice, 0 for icons and 1 for details, which InitFrame
// reads back. The button of the active view is disabled and that of the other enabled.
void TStateFrame::SetIconView(bool icon_view) {
  views_->setCurrentWidget(icon_view ? static_cast<QWidget*>(lvDevStateIcons_) : lvDevState_);
  model_->SetIconView(icon_view);
  FitToContents();
  state_.SystemSettings.update(
      [icon_view](core::Settings& s) { s.ViewStyle.ChanViewMode = icon_view ? 0 : 1; });
  (icon_view ? NodeViewIcon_ : NodeViewDetail_)->setChecked(true);
  btnViewIcon_->setEnabled(!icon_view);
  btnViewDetail_->setEnabled(icon_view);
}

void TStateFrame::SelectAll() {
  lvDevState_->selectAll();
}

// The button that brings the panel back is visible only while the panel is hidden, as the panel
// has its own close button.
void TStateFrame::ShowBoardPanel(bool shown) {
  panelBoardStates_->setVisible(shown);
  btnShowDevicePanel_->setVisible(!shown);
}

// Redraws the captions at once instead of waiting for the next tick, then stores the mode for the
// next InitFrame.
void TStateFrame::SwitchBoardCaption() {
  FShowBoardAddress = !FShowBoardAddress;
  RefreshBoardCaptions();
  const int mode = FShowBoardAddress ? 0 : 1;
  state_.SystemSettings.update([mode](core::Settings& s) { s.ViewStyle.DevViewMode = mode; });
  btnSwitchDevCaption_->setToolTip(
      Text(FShowBoardAddress ? TextId::LogShowDevComment : TextId::LogShowDevIPAddr));
}

// At most one of the two buttons is enabled, the one that would change the board's present state.
// Rights are not consulted here; EnableOrDisableDev checks them when clicked.
void TStateFrame::BoardSelectionChanged() {
  const int b = SelectedBoard();
  const auto board = state_.CopyBoard(b);
  if (b < 0 || !board) {
    btnEnableDev_->setEnabled(false);
    btnDisableDev_->setEnabled(false);
    return;
  }
  btnEnableDev_->setEnabled(!board->DevEnable);
  btnDisableDev_->setEnabled(board->DevEnable);
}

// The buttons are set from the requested state straight away, because the selection does not
// change and BoardSelectionChanged will not run.
void TStateFrame::EnableOrDisableDev(int tag) {
  if (!MayChange()) return;
  const int b = SelectedBoard();
  if (b < 0) return;
  const bool enable = tag == 0;
  recorder_.SetBoardEnabled(b, enable);
  btnEnableDev_->setEnabled(!enable);
  btnDisableDev_->setEnabled(enable);
}

void TStateFrame::SetBoardWeb(bool enable) {
  if (!MayChange()) return;
  const int b = SelectedBoard();
  if (b < 0) return;
  recorder_.SetBoardWeb(b, enable);
}

void TStateFrame::EditSelectedBoard() {
  if (!MayChange() || !EditDeviceProperties) return;
  const int b = SelectedBoard();
  if (b >= 0) EditDeviceProperties(b);
}

// Replaces the line selection with all channels of the selected board; a board without channels
// leaves nothing selected.
void TStateFrame::SelectBoardChannels() {
  const int b = SelectedBoard();
  const auto board = state_.CopyBoard(b);
  if (b < 0 || !board) return;
  QItemSelection selection;
  const int last_column = model_->columnCount() - 1;
  {
    // The lock covers only the collecting. The selection is applied in a single step after it is
    // released, so ChannelSelectionChanged runs once for the whole board and not under the lock.
    std::lock_guard lock(state_.ChannelTableLock);
    const int count = std::min(state_.ChannelTable.ChannelCount.load(), model_->rowCount());
    for (int i = 0; i < count; ++i) {
      if (state_.ChannelTable.rows[i].BoardIndex == b)
        selection.select(model_->index(i, 0), model_->index(i, last_column));
    }
  }
  QAbstractItemView* view = views_->currentWidget() == lvDevState_
                                ? static_cast<QAbstractItemView*>(lvDevState_)
                                : lvDevStateIcons_;
  // Scrolls only if the board's first channel has a row in the model. The view then gets the
  // focus, so the space key works on the new selection at once.
  if (board->FirstChannel >= 0 && board->FirstChannel < model_->rowCount())
    view->scrollTo(model_->index(board->FirstChannel, 0));
  lvDevState_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  view->setFocus();
}

// Builds the hint line by line and leaves out the serial number and the comment when they are
// empty: a connected board with 8 channels and neither of them gives three lines. An unknown board
// gives an empty text.
QString TStateFrame::BoardHint(int board) const {
  const auto b = state_.CopyBoard(board);
  if (!b) return {};
  QString hint = b->Connected ? FTextConnected : FTextDisconnected;
  hint += QLatin1Char('\n') + FTextIPAddress + QStringLiteral(": ") + ToQString(b->Name);
  hint +=
      QLatin1Char('\n') + FTextChannelCount + QStringLiteral(": ") + QString::number(b->ChanCount);
  if (!b->Serial.empty())
    hint += QLatin1Char('\n') + FTextSerial + QStringLiteral(": ") + ToQString(b->Serial);
  if (!b->Comment.empty())
    hint += QLatin1Char('\n') + comment_label_ + QLatin1Char(' ') + ToQString(b->Comment);
  return hint;
}

// Works in two steps, so the hint is composed once per visit and not at every move. The first move
// onto board 2 clears its tooltip and sets FHintPending, the second fills in the text, and further
// moves do nothing; moving on to board 3 clears board 2 again. A negative board means the pointer
// is over none. The old item is tested for null because the list may have been rebuilt shorter.
void TStateFrame::BoardMouseMove(int board) {
  if (board < 0) {
    if (FHintBoard >= 0)
      if (QListWidgetItem* item = lvBoards_->item(FHintBoard)) item->setToolTip({});
    FHintBoard = -1;
    return;
  }
  QListWidgetItem* item = lvBoards_->item(board);
  if (board != FHintBoard) {
    if (FHintBoard >= 0)
      if (QListWidgetItem* old = lvBoards_->item(FHintBoard)) old->setToolTip({});
    FHintBoard = board;
    item->setToolTip({});
    FHintPending = true;
  } else if (FHintPending) {
    item->setToolTip(BoardHint(board));
    FHintPending = false;
  }
}

// Board mouse events are only observed and passed on. The null test matters while the page is
// being built, since the two line views install this filter before lvBoards_ is created.
bool TStateFrame::eventFilter(QObject* watched, QEvent* event) {
  if (lvBoards_ != nullptr && watched == lvBoards_->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      const auto* move = static_cast<QMouseEvent*>(event);
      QListWidgetItem* item = lvBoards_->itemAt(move->position().toPoint());
      BoardMouseMove(item != nullptr ? lvBoards_->row(item) : -1);
    } else if (event->type() == QEvent::Leave) {
      BoardMouseMove(-1);
    }
    return false;
  }
  const bool key_press = event->type() == QEvent::KeyPress;
  if ((key_press || event->type() == QEvent::KeyRelease) &&
      (watched == lvDevState_ || watched == lvDevStateIcons_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Any other key, and the space key too when talking is switched off, goes on to the view with
    // its usual effect.
    if (key->key() != Qt::Key_Space || !state_.SystemSettings.get()->FuncControl.MicFunc)
      return false;
    // X11 repeats a held key as press/release pairs: only the real ones count.
    if (!key->isAutoRepeat()) {
      if (key_press)
        StartTalk();
      else
        StopTalk();
    }
    // Press, release and repeats are all consumed; otherwise the view would also use the space key
    // to change the selection during a talk.
    return true;
  }
  return MainPage::eventFilter(watched, event);
}

// Installs the recorder's only call activity handler, replacing any earlier one. The handler holds
// the plain frame pointer, so it must be replaced or cleared before the frame is destroyed.
void FollowCallsOf(core::Recorder& recorder, TStateFrame* frame, std::function<bool()> has_left) {
  recorder.OnChannelCallActivity = [frame, has_left = std::move(has_left)](int channel,
                                                                           bool started) {
    // The queued call moves the work to the frame's thread, whichever thread reports the call,
    // since FollowMonitor touches widgets. With the frame as context, Qt drops calls still queued
    // when it is destroyed. has_left is asked on delivery, so an event queued before the user left
    // is ignored afterwards.
    QMetaObject::invokeMethod(
        frame,
        [frame, has_left, channel, started] {
          if (!has_left()) frame->FollowMonitor(channel, started);
        },
        Qt::QueuedConnection);
  };
}

}  // namespace kelvane::desktop
