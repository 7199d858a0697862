/*
 * Runs the recorder's main window: widgets, tray icon, menus, dialogs, work pages, language and
 * local login rights. The constructor builds the controls and loads the settings; page factories
 * should be registered before the first show event, because StartUp then opens the pages, starts
 * devices, timers and services and applies the language. Two timers tick the recorder unless its
 * own thread is running. An ordinary close hides the window, while a confirmed exit or a session
 * end goes through FormClose, which shuts the recorder down and emits left.
 */
#include "main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "about_form.h"
#include "app_icon.h"
#include "common_dialogs.h"
#include "core/access/local_account.h"
#include "core/access/local_rights.h"
#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/engine/wave_paths.h"
#include "core/recorder/recorder.h"
#include "core/recorder/recorder_thread.h"
#include "core/state/core_state.h"
#include "edit_call_comment_form.h"
#include "free_space_text.h"
#include "input_pass_form.h"
#include "language_applier.h"
#include "log_list_model.h"
#include "modal_widgets.h"
#include "platform/clock.h"
#include "qt_text.h"
#include "record_property_form.h"
#include "sel_columns_form.h"
#include "sel_lang_form.h"
#include "ui_main_window.h"
#include "web_address.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

constexpr int kMainTimerMs = 50;
constexpr int kSecondTimerMs = 5000;
// The hide asked for by the logon switch waits this long, so that it runs from the event loop and
// not inside the first show event.
constexpr int kLogonHideMs = 50;
constexpr int kBalloonMs = 10000;
constexpr char kLogonSwitch[] = "-logon";
// The pages that follow the language: translated when it changes, and at
// their creation when they are made after it was chosen.
constexpr std::array kTranslatedPages = {kPageSearch,     kPageLiveView, kPageUsers,
                                         kPageSimpleStat, kPageAgents,   kPagePhoneBook,
                                         kPageStatistic};
constexpr char kDefaultWebSite[] = "https://www.example.com/";

// Menu items that run a registered handler; an item without one is hidden.
constexpr const char* kPluggedItems[] = {
    "NodeImport",   "NodeExport",  "NodeExportWav",   "NodeBackup",
    "NodeViewDisk", "NodeViewLog", "NodeSysSettings", "NodeAbout",
};

struct PageNames {
  const char* tab;
  const char* button;
  const char* action;
};
// Indexed by page number; entry 0 is a filler because pages count from 1. The names must match the
// form's object names, since SetUpWidgets uses what it finds without a test.
constexpr std::array<PageNames, kPageCount + 1> kPageNames = {{
    {nullptr, nullptr, nullptr},
    {"TabAgent", "btnAgent", "actAgent"},
    {"TabCallFlow", "btnSearch", "actCallFlow"},
    {"TabDevState", "btnDevState", "actDevState"},
    {"TabStatistic", "btnStatistic", "actStatistic"},
    {"TabUsers", "btnUsers", "actUsers"},
    {"TabQCTests", "btnQCTests", "actQCTests"},
    {"TabSimpleStat", "btnSimpleStat", "actSimpleStat"},
    {"TabPhoneBook", "btnPhoneBook", "actPhoneBook"},
}};

// Reads the state's texts anew on each call. A caller that keeps the result, as logon_text_ does,
// has to fetch it again after a language switch.
QString CoreText(const core::CoreState& state, TextId id) {
  return ToQString((*state.Texts.get())[id]);
}

QIcon StandardIcon(QStyle::StandardPixmap which) {
  return QApplication::style()->standardIcon(which);
}

}  // namespace

MainWindow::MainWindow(core::Recorder& recorder, QStringList arguments, QWidget* parent,
                       core::RecorderThread* thread)
    : QMainWindow(parent),
      recorder_(recorder),
      thread_(thread),
      state_(recorder.State()),
      arguments_(std::move(arguments)),
      ui_(std::make_unique<Ui::MainWindow>()),
      log_list_(new LogListModel(this)),
      status_operator_(new QLabel(this)),
      status_rec_path_(new QLabel(this)),
      status_free_space_(new QLabel(this)),
      status_devices_(new QLabel(this)),
      tray_(new QSystemTrayIcon(this)),
      tray_menu_(new QMenu(this)),
      main_timer_(new QTimer(this)),
      second_timer_(new QTimer(this)),
      extra_timer_(new QTimer(this)),
      language_group_(new QActionGroup(this)) {
  ui_->setupUi(this);
  // Must come before SetUpWidgets and BuildSortMenu, which already read the login captions and the
  // sort direction texts set here.
  InitPrivateFields();
  SetUpWidgets();
  // Follows SetUpWidgets because the tray takes over the window icon that is set there.
  SetUpTray();
  SetUpMenus();
  msg_form_ = new MsgForm(state_.Texts, this);
  conf_form_ = new ConfForm(state_.Texts, this);
  multi_conf_form_ = new MultiConfForm(this);
  sel_lang_form_ = new SelLangForm(state_.Texts, this);
  AddTranslatedForm(sel_lang_form_);
  progress_form_ = new ProgressStatusForm(this);
  input_pass_form_ = new InputPassForm(state_.Texts, this);
  AddTranslatedForm(input_pass_form_);
  sel_columns_form_ = new SelColumnsForm(state_, this);
  AddTranslatedForm(sel_columns_form_);
  edit_comment_form_ = new TEditCallLogCommentForm(this);
  AddTranslatedForm(edit_comment_form_);
  // The path is resolved when the form asks for it, against the recorder's clock at that moment,
  // not when the form is built.
  rec_property_form_ = new TRecLogPropertyForm(
      [this](std::string_view stored) {
        return core::ResolveWaveFilePath(state_, stored, 1, recorder_.Clock().now());
      },
      this);
  AddTranslatedForm(rec_property_form_);
  about_form_ = new TAboutForm(state_.Texts, state_.AppDir, this);
  AddTranslatedForm(about_form_);
  // Has to follow SetUpMenus, which hides the plugged items; in the other order the About item
  // would be hidden again.
  SetMenuHandler(QStringLiteral("NodeAbout"), [this] { about_form_->exec(); });

  // The language object; no file is loaded until a language is chosen.
  language_ = std::make_unique<core::TLanguageFile>();
  BuildSortMenu();
  recorder_.LoadSettings();

  // The list lives until the handler is removed, and the recorder's thread
  // has ended by then.
  state_.logs.SetOnCoreLogLine([list = log_list_, gui = this->thread()](const std::string& line) {
    if (QThread::currentThread() != gui) {
      // Queued, so a logging thread does not wait for the window. The line is captured by value
      // because the caller's string may be gone when the lambda runs.
      QMetaObject::invokeMethod(
          list, [list, line] { list->AddLogLine(line); }, Qt::QueuedConnection);
      return;
    }
    // A line of this thread shows at once, after those queued before it.
    QCoreApplication::sendPostedEvents(list, QEvent::MetaCall);
    list->AddLogLine(line);
  });
}

MainWindow::~MainWindow() {
  // Covers a window that is destroyed without having gone through FormClose; after a normal exit
  // this is a second Stop.
  if (thread_ != nullptr) thread_->Stop();
  state_.logs.SetOnCoreLogLine({});
}

// Asked at each timer beat, not once. Until StartUp has started the thread, for example while the
// language dialog is open, the window's timers tick the recorder themselves; with no thread at all
// they do so to the end.
bool MainWindow::TickedOnThread() const {
  return thread_ != nullptr && thread_->Running();
}

void MainWindow::InitPrivateFields() {
  // These texts hold until a language file is applied; LoadMainTexts then replaces them.
  rec_path_caption_ = QStringLiteral("录音路径: ");
  no_space_text_ = QStringLiteral("剩余空间不足，请清理磁盘或修改录音路径");
  free_space_caption_ = QStringLiteral("可录磁盘空间: ");
  web_site_ = QLatin1String(kDefaultWebSite);
  sort_ascending_text_ = QStringLiteral("升序(&A)");
  sort_descending_text_ = QStringLiteral("降序(&D)");
  app_title_ = QStringLiteral("Telephone Recording System");
  logon_text_ = CoreText(state_, TextId::CaptionLogon);
  logout_text_ = CoreText(state_, TextId::CaptionLogout);
  first_show_ = true;
  exit_confirmed_ = false;
  session_ending_ = false;
}

void MainWindow::SetUpWidgets() {
  setWindowIcon(AppIcon());
  ui_->listLog->setModel(log_list_);
  // When the splitter grows, the extra room goes to the first pane and the second keeps its size.
  // The two sizes below are shared out in proportion to the splitter's real length.
  ui_->splitterMain->setStretchFactor(0, 1);
  ui_->splitterMain->setStretchFactor(1, 0);
  ui_->splitterMain->setSizes({480, 140});

  status_operator_->setObjectName(QStringLiteral("statusOperator"));
  status_rec_path_->setObjectName(QStringLiteral("statusCurRecPath"));
  status_free_space_->setObjectName(QStringLiteral("statusFreeRecSpaceSize"));
  status_devices_->setObjectName(QStringLiteral("statusDevices"));
  status_devices_->setVisible(false);
  ui_->statusBarMain->addWidget(status_operator_, 1);
  ui_->statusBarMain->addWidget(status_devices_, 1);
  ui_->statusBarMain->addPermanentWidget(status_rec_path_);
  ui_->statusBarMain->addPermanentWidget(status_free_space_);

  ui_->btnSysSettings->setIcon(StandardIcon(QStyle::SP_FileDialogDetailedView));
  ui_->btnBackup->setIcon(StandardIcon(QStyle::SP_DialogSaveButton));
  ui_->btnExit->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  ui_->btnExportPro->setVisible(false);
  connect(ui_->btnExit, &QToolButton::clicked, this, &MainWindow::RequestExit);
  connect(ui_->btnExportPro, &QToolButton::clicked, this, &MainWindow::ExportLanguageTemplate);
  connect(ui_->btnLogInOut, &QToolButton::clicked, this, &MainWindow::btnLogInOutClick);
  UpdateLoginButton();

  // Indexed by page number like kPageNames, with an unused entry 0. A new page needs an entry in
  // both, or the loop below reads past the end here.
  constexpr QStyle::StandardPixmap kPageIcons[] = {
      QStyle::SP_ComputerIcon,
      QStyle::SP_DirHomeIcon,
      QStyle::SP_FileDialogContentsView,
      QStyle::SP_DesktopIcon,
      QStyle::SP_FileDialogListView,
      QStyle::SP_DriveNetIcon,
      QStyle::SP_DialogApplyButton,
      QStyle::SP_FileDialogInfoView,
      QStyle::SP_DirIcon,
  };
  for (int n = 1; n <= kPageCount; ++n) {
    PageSlot& slot = pages_[n];
    slot.tab = findChild<QWidget*>(QLatin1String(kPageNames[n].tab));
    slot.button = findChild<QToolButton*>(QLatin1String(kPageNames[n].button));
    slot.action = findChild<QAction*>(QLatin1String(kPageNames[n].action));
    slot.button->setIcon(StandardIcon(kPageIcons[n]));
    slot.button->setIconSize(QSize(32, 32));
    slot.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The form hides the agents, statistics report, users and quality-tests buttons.
    slot.allowed = n != kPageAgents && n != kPageStatistic && n != kPageUsers && n != kPageQCTests;
    connect(slot.button, &QToolButton::clicked, this, [this, n] { ShowPage(n); });
    connect(slot.action, &QAction::triggered, this, [this, n] { ShowPage(n); });
    // No factory is registered yet, so this hides each button and disables each action until
    // SetPageFactory calls again.
    UpdatePageButton(n);
  }

  main_timer_->setObjectName(QStringLiteral("MainTimer"));
  main_timer_->setInterval(kMainTimerMs);
  connect(main_timer_, &QTimer::timeout, this, &MainWindow::MainTimerTick);
  second_timer_->setObjectName(QStringLiteral("SecondTimer"));
  second_timer_->setInterval(kSecondTimerMs);
  connect(second_timer_, &QTimer::timeout, this, &MainWindow::SecondTimerTick);
  extra_timer_->setObjectName(QStringLiteral("ExtraTimer"));
  extra_timer_->setSingleShot(true);
  connect(extra_timer_, &QTimer::timeout, this, &MainWindow::HideToTray);
}

void MainWindow::SetUpTray() {
  tray_->setObjectName(QStringLiteral("TrayIconMain"));
  tray_menu_->setObjectName(QStringLiteral("PopupMenuTrayIcon"));
  QAction* open = tray_menu_->addAction(QStringLiteral("显示界面"));
  open->setObjectName(QStringLiteral("TrayNodeOpen"));
  QAction* exit = tray_menu_->addAction(QStringLiteral("退出程序"));
  exit->setObjectName(QStringLiteral("TrayNodeExit"));
  connect(open, &QAction::triggered, this, &MainWindow::RestoreFromTray);
  connect(exit, &QAction::triggered, this, &MainWindow::RequestExit);
  tray_->setContextMenu(tray_menu_);
  tray_->setIcon(windowIcon());
  tray_->setToolTip(windowTitle());
  // Keeps the tray's tooltip equal to the title whenever the title changes, as it may when the
  // language does.
  connect(this, &QWidget::windowTitleChanged, tray_, &QSystemTrayIcon::setToolTip);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // Some platforms report both a click and a double click for one gesture; the second call
    // merely raises the window again.
    if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) RestoreFromTray();
  });
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void MainWindow::SetUpMenus() {
  for (const char* name : kPluggedItems)
    Item(name)->setVisible(false);
  ui_->btnBackup->setVisible(false);
  // Each spacer is shown and hidden with its button, otherwise a gap would stay in the tool bar.
  ui_->RzSpacer2->setVisible(false);
  ui_->btnSysSettings->setVisible(false);
  ui_->RzSpacer1->setVisible(false);
  // The live view's voice values come with its page.
  ui_->NodeViewVoxValue->setVisible(false);
  ui_->NodeSortColumn->menuAction()->setVisible(false);

  // Ctrl+Q leaves as File > Exit does, through the exit question.
  ui_->NodeExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(ui_->NodeExit, &QAction::triggered, this, &MainWindow::RequestExit);
  connect(ui_->NodeLogPanel, &QAction::triggered, this, [this](bool checked) {
    ui_->panelLog->setVisible(checked);
    // Stored at the click, so that StartUp can restore the panel as the user left it.
    state_.SystemSettings.update(
        [checked](core::Settings& s) { s.ViewStyle.LogPanelVisible = checked; });
  });
  connect(ui_->NodeViewVoxValue, &QAction::triggered, this, [this](bool checked) {
    state_.SystemSettings.update(
        [checked](core::Settings& s) { s.ViewStyle.VoxValueVisible = checked; });
  });
  connect(ui_->NodeViewSystenPath, &QAction::triggered, this, [this] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(state_.AppDir.string())));
  });
  connect(ui_->NodeWebSite, &QAction::triggered, this, &MainWindow::OpenWebSite);
  connect(ui_->NodeColumns, &QAction::triggered, this, &MainWindow::NodeColumnsClick);
  connect(ui_->NodeMonCols, &QAction::triggered, this, &MainWindow::NodeMonColsClick);
  connect(ui_->NodeLocalAccountOnOff, &QAction::triggered, this,
          &MainWindow::NodeLocalAccountOnOffClick);
  connect(ui_->NodeModifyPw, &QAction::triggered, this, &MainWindow::NodeModifyPwClick);
  connect(ui_->NodeSetQueryerPw, &QAction::triggered, this, &MainWindow::NodeSetQueryerPwClick);
  connect(ui_->NodePermitExitWhenLogout, &QAction::triggered, this,
          &MainWindow::NodePermitExitWhenLogoutClick);
  connect(ui_->NodeClosePCWhenLogout, &QAction::triggered, this,
          &MainWindow::NodeClosePCWhenLogoutClick);
  language_group_->setExclusive(true);
  // The group emits triggered for a user's choice, not for setChecked, so SwitchLanguage can check
  // an item without calling itself again.
  connect(language_group_, &QActionGroup::triggered, this, &MainWindow::LanguageItemClicked);
}

// Gives null for a name the window does not have. Callers here use the result directly, so the
// names they pass must exist.
QAction* MainWindow::Item(const char* name) const {
  return findChild<QAction*>(QLatin1String(name));
}

QString MainWindow::Text(const char* key) const {
  return ToQString(language_->GetText(key));
}

// Refuses numbers outside 1 to 8 and the quality-tests page, whose button and action therefore
// stay off. The factory runs once, at the page's first ShowPage; replacing it later does not touch
// a page that exists.
void MainWindow::SetPageFactory(int page, PageFactory factory) {
  if (page < 1 || page > kPageCount || page == kPageQCTests) return;
  pages_[page].factory = std::move(factory);
  UpdatePageButton(page);
  // Undoes the hiding in SetUpMenus: these two menu items are of use only with the page they act
  // on.
  if (page == kPageSearch) ui_->NodeSortColumn->menuAction()->setVisible(true);
  if (page == kPageLiveView) ui_->NodeViewVoxValue->setVisible(true);
}

void MainWindow::SetMenuHandler(const QString& item, std::function<void()> handler) {
  QAction* action = findChild<QAction*>(item);
  // An unknown item is ignored, and the first handler registered for an item stays; a second
  // connect would run it twice per click.
  if (action == nullptr || menu_handlers_.count(item) > 0) return;
  menu_handlers_[item] = std::move(handler);
  action->setVisible(true);
  connect(action, &QAction::triggered, this, [this, item] { menu_handlers_[item](); });
  if (item == QLatin1String("NodeBackup")) {
    ui_->btnBackup->setVisible(true);
    ui_->RzSpacer2->setVisible(true);
    // The button triggers the action instead of calling the handler, so button and menu item share
    // one path.
    connect(ui_->btnBackup, &QToolButton::clicked, action, &QAction::trigger);
  } else if (item == QLatin1String("NodeSysSettings")) {
    ui_->btnSysSettings->setVisible(true);
    ui_->RzSpacer1->setVisible(true);
    connect(ui_->btnSysSettings, &QToolButton::clicked, action, &QAction::trigger);
  }
}

// Registering does not translate the form; it gets its texts at the next language switch. The
// loader, when there is one, runs after the form's own captions have been replaced.
void MainWindow::AddTranslatedForm(QWidget* form, Loader loader) {
  translated_forms_.emplace_back(form, std::move(loader));
}

// The button needs both the permission and a factory, the menu action just a factory. With a
// factory, the agents page has an enabled action but no button.
void MainWindow::UpdatePageButton(int page) {
  const PageSlot& slot = pages_[page];
  slot.button->setVisible(slot.allowed && slot.factory != nullptr);
  slot.action->setEnabled(slot.factory != nullptr);
}

// Creates the page if needed, then brings it to the front. A page without a factory is passed over
// silently, which lets StartUp name pages that this program may not have registered.
void MainWindow::ShowPage(int page) {
  if (page < 1 || page > kPageCount) return;
  PageSlot& slot = pages_[page];
  if (!slot.factory) return;
  if (slot.page == nullptr) {
    slot.page = slot.factory(slot.tab);
    // The section must be set before the page is translated below.
    SetOwnLanguageSection(slot.page);
    slot.tab->layout()->addWidget(slot.page);
    slot.page->InitFrame();
    // Done after InitFrame, so that controls made there are translated too. Pages that exist at a
    // language switch are handled in SwitchLanguage.
    if (std::find(kTranslatedPages.begin(), kTranslatedPages.end(), page) != kTranslatedPages.end())
      TranslatePage(*slot.page);
  }
  // Asking for the page already in front does nothing more; ShowFrame is not run again.
  if (current_page_ == page) return;
  ui_->pgcWorkArea->setCurrentWidget(slot.tab);
  CheckPageAction(page);
  current_page_ = page;
  // The statistics page is the exception: it is brought to the front without a ShowFrame call.
  if (page != kPageStatistic) slot.page->ShowFrame();
}

// Null for a number out of range and for a page that has not been opened yet, so callers must test
// the result.
MainPage* MainWindow::Page(int page) const {
  return page >= 1 && page <= kPageCount ? pages_[page].page : nullptr;
}

void MainWindow::CheckPageAction(int page) {
  for (int n = 1; n <= kPageCount; ++n) {
    pages_[n].action->setChecked(n == page);
    pages_[n].button->setChecked(n == page);
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (first_show_) StartUp();
}

void MainWindow::StartUp() {
  // Takes a new snapshot per call, so a later step sees what an earlier one has stored.
  const auto settings = [this] { return state_.SystemSettings.get(); };
  InitPageButtons();
  BuildLanguageMenu();
  // The language is applied after the devices start: their log lines are
  // read in the one the start will use when none is chosen.
  recorder_.StartDevices(unattended_ ? ToUtf8(locale_language_) : std::string());
  // Opening each page in turn creates it. The live view comes last and so stays in front; changing
  // the order changes the page the user sees first.
  for (int page : {kPageUsers, kPageSimpleStat, kPageAgents, kPageSearch, kPageLiveView})
    ShowPage(page);
  // Started before the language dialog below, whose own event loop then keeps the timers running
  // while it waits for an answer.
  main_timer_->start();
  second_timer_->start();
  setWindowState(windowState() | Qt::WindowMaximized);

  const bool log_panel = settings()->ViewStyle.LogPanelVisible;
  ui_->NodeLogPanel->setChecked(log_panel);
  ui_->panelLog->setVisible(log_panel);
  ui_->NodeViewVoxValue->setChecked(settings()->ViewStyle.VoxValueVisible);
  const auto& account = settings()->LocalAccount;
  ui_->NodeLocalAccountOnOff->setChecked(account.Enable);
  ui_->NodeClosePCWhenLogout->setChecked(account.ClosePCWhenLogout);
  ui_->NodePermitExitWhenLogout->setChecked(account.PermitExitWhenLogout);
  ui_->NodeModifyPw->setEnabled(account.Enable);
  ui_->NodePermitExitWhenLogout->setEnabled(account.Enable);
  ui_->NodeClosePCWhenLogout->setEnabled(account.Enable);
  UpdateLoginButton();
  ApplyAccessRights();
  UpdateOperatorStatus();
  UpdateDeviceStatus();

  // A stored language wins. Without one, an unattended start tries the locale's, and an attended
  // start keeps the present texts until something is chosen.
  const QString lang = ToQString(settings()->CommonInfo.LangName);
  if (!lang.isEmpty())
    ApplyLanguage(lang);
  else if (unattended_)
    UseLocaleLanguage();
  ChooseLanguageAtStart();
  // A stop from the system may have ended the program inside the dialog.
  if (left_) return;

  recorder_.StartServices(ToUtf8(QFileInfo(arguments_.value(0)).absoluteFilePath()));
  // From here the thread does the ticking; the two window timers go on, but just refresh the
  // window.
  if (thread_ != nullptr) thread_->Start();
  ApplyFeatureSwitches();
  // The switch counts as the first argument after the program name: {"app", "-logon"} starts the
  // timer, while {"app", "x", "-logon"} does not.
  if (first_show_ && arguments_.size() > 1 && arguments_.at(1) == QLatin1String(kLogonSwitch))
    extra_timer_->start(kLogonHideMs);
  first_show_ = false;
  // Comes after the pages have been opened, because it looks up their controls by name.
  ApplyAppFuncType();
}

// Asks nothing in an unattended start, when the user has turned the question off, or when no
// language file was found.
void MainWindow::ChooseLanguageAtStart() {
  const QList<QAction*> items = language_group_->actions();
  if (unattended_ || !state_.SystemSettings.get()->CommonInfo.ShowLangSelAtStart || items.isEmpty())
    return;
  QStringList names;
  for (const QAction* item : items)
    names << item->text();
  sel_lang_form_->SetLanguages(names, ToQString(state_.SystemSettings.get()->CommonInfo.LangName));
  const int answer = sel_lang_form_->exec();
  // EndSession can close the dialog and shut the recorder down while exec is still running; after
  // that no setting may be changed.
  if (left_) return;
  if (answer == QDialog::Accepted) {
    const QString chosen = sel_lang_form_->ChosenLanguage();
    const std::string name = ToUtf8(chosen);
    state_.SystemSettings.update([&name](core::Settings& s) { s.CommonInfo.LangName = name; });
    ApplyLanguage(chosen);
  }
  // Looked at outside the accepted branch: the wish not to be asked again counts even if the
  // dialog was cancelled.
  if (sel_lang_form_->NoShowMe()) {
    msg_form_->ShowModal(CoreText(state_, TextId::MsgBoxAlerting),
                         CoreText(state_, TextId::MsgShowLangAlert));
    state_.SystemSettings.update(
        [](core::Settings& s) { s.CommonInfo.ShowLangSelAtStart = false; });
  }
}

// Sets the permissions that hold from the first show on. The users page, off since SetUpWidgets,
// is allowed here, and ApplyFeatureSwitches may take it away again.
void MainWindow::InitPageButtons() {
  pages_[kPageStatistic].allowed = false;
  pages_[kPageUsers].allowed = true;
  pages_[kPageAgents].allowed = false;
  pages_[kPageSimpleStat].allowed = true;
  for (int n = 1; n <= kPageCount; ++n)
    UpdatePageButton(n);
}

// The switches just take permissions away; a page that was not allowed before does not become so
// by a switch that is on.
void MainWindow::ApplyFeatureSwitches() {
  const auto settings = state_.SystemSettings.get();
  if (!settings->FuncControl.WebFuncEnable) pages_[kPageUsers].allowed = false;
  if (!settings->FuncControl.PhoneBookEnable) pages_[kPagePhoneBook].allowed = false;
  UpdatePageButton(kPageUsers);
  UpdatePageButton(kPagePhoneBook);
}

void MainWindow::ApplyAppFuncType() {
  // For other types the window stays as it is.
  if (state_.SystemSettings.get()->CommonInfo.AppFuncType != 1) return;
  ui_->N7->setVisible(false);
  ui_->btnLogInOut->setVisible(false);
  ui_->RzSpacer3->setVisible(false);
  // The line dialog's client code and the live view's box controls, where
  // they exist.
  for (const char* name : {"labelAuthCode", "editAuthCode", "btnEnableDev", "btnDisableDev"})
    for (QWidget* widget : findChildren<QWidget*>(QLatin1String(name)))
      widget->setVisible(false);
  // A name that matches nothing gives an empty list, so a missing page needs no special case. A
  // page created later is not reached by this pass.
  for (const char* name : {"NodeFenGe", "NodeDevPro"})
    for (QAction* item : findChildren<QAction*>(QLatin1String(name)))
      item->setVisible(false);
  for (QWidget* boards : findChildren<QWidget*>(QStringLiteral("lvBoards")))
    boards->setContextMenuPolicy(Qt::NoContextMenu);
  // Protection is off now: a window locked at start would stay locked without a way to log in.
  RefreshLoginState();
}

// Makes one checkable item per .ini file in the language folder. A missing or unreadable folder
// sets ec, which ends the loop and leaves the menu empty or short instead of throwing.
void MainWindow::BuildLanguageMenu() {
  const std::filesystem::path folder = state_.AppDir / core::kLangFolder;
  std::error_code ec;
  int position = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const QString name = ToQString(it->path().filename().string());
    if (!it->is_regular_file(ec) || !name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
      continue;
    // The item's text is also its key: "English.ini" becomes "English", which ApplyLanguage
    // compares with the stored name and SwitchLanguage turns back into a file name.
    QAction* item = ui_->NodeLanguage->addAction(QFileInfo(name).completeBaseName());
    // Directory order is not specified, so a number does not stand for a fixed language.
    item->setObjectName(QStringLiteral("NodeLang%1").arg(++position));
    item->setCheckable(true);
    language_group_->addAction(item);
  }
}

// A name with no matching item, such as one whose file has been removed, leaves the language
// unchanged.
void MainWindow::ApplyLanguage(const QString& name) {
  for (QAction* item : language_group_->actions()) {
    if (item->text() == name) {
      LanguageItemClicked(item);
      return;
    }
  }
}

void MainWindow::UseLocaleLanguage() {
  if (locale_language_.isEmpty()) return;
  for (QAction* item : language_group_->actions()) {
    if (item->text() == locale_language_) {
      // Nobody chose it: the next start follows the locale again.
      SwitchLanguage(item, false);
      return;
    }
  }
}

void MainWindow::LanguageItemClicked(QAction* item) {
  SwitchLanguage(item, true);
}

// Loads the item's file and carries its texts to the window, the core state, the open pages and
// the dialogs. With remember false the choice is not stored, so the setting stays as it was.
void MainWindow::SwitchLanguage(QAction* item, bool remember) {
  const std::string name = ToUtf8(item->text());
  if (remember)
    state_.SystemSettings.update([&name](core::Settings& s) { s.CommonInfo.LangName = name; });
  // The click has moved the check mark already, so the mark cannot tell whether this language is
  // loaded; the property can. A repeated choice ends here without translating everything again.
  if (item->property("kelvaneCurrent").toBool()) {
    item->setChecked(true);
    return;
  }
  for (QAction* other : language_group_->actions())
    other->setProperty("kelvaneCurrent", false);
  item->setProperty("kelvaneCurrent", true);
  item->setChecked(true);
  language_->SetFileName(state_.AppDir / core::kLangFolder / (name + ".ini"));
  TranslateForm(this, *language_);
  // Must precede LoadMainTexts, which reads the core's texts for the role names and login
  // captions.
  state_.LoadLanguage(*language_);
  LoadMainTexts();
  // Pages not created yet are left out; ShowPage translates them when it makes them.
  for (int page : kTranslatedPages)
    if (MainPage* p = pages_[page].page) TranslatePage(*p);
  // These dialogs are not in translated_forms_, so they are translated here.
  for (QWidget* form : {static_cast<QWidget*>(conf_form_), static_cast<QWidget*>(multi_conf_form_),
                        static_cast<QWidget*>(progress_form_)})
    TranslateForm(form, *language_);
  for (auto& [form, loader] : translated_forms_) {
    if (!form) continue;
    TranslateForm(form, *language_);
    if (loader) loader(*language_);
  }
}

// The headers come in display order, so a position in this list is the column number that
// SortByColumn and CheckSortMenu use.
std::vector<std::string> MainWindow::ShownCallColumnHeaders() const {
  std::vector<std::string> headers;
  const auto columns = state_.CallColumnSet.get();
  for (const auto& column : columns->ShownColumns())
    headers.push_back(column.Header);
  return headers;
}

void MainWindow::TranslatePage(MainPage& page) {
  TranslateForm(&page, *language_);
  page.TranslateCaptions(*language_);
}

void MainWindow::LoadMainTexts() {
  const std::vector<std::string> headers = ShownCallColumnHeaders();
  const QList<QAction*> items = ui_->NodeSortColumn->actions();
  // Both limits are needed because the menu may have been built for a different number of columns
  // than are shown now.
  for (std::size_t i = 0; i < headers.size() && i < static_cast<std::size_t>(items.size()); ++i)
    items[static_cast<qsizetype>(i)]->setText(ToQString(headers[i]));
  // The menu holds the columns, a separator and the two directions, hence the 3. With 10 columns
  // there are 13 actions: the separator at 10, ascending at 11, descending at 12.
  if (items.size() >= static_cast<qsizetype>(headers.size()) + 3) {
    items[items.size() - 2]->setText(Text("Col.SortAscending"));
    items[items.size() - 1]->setText(Text("Col.SortDescending"));
  }
  rec_path_caption_ = Text("Msg.RecordingPath");
  no_space_text_ = Text("Msg.NoSpaceAlert");
  free_space_caption_ = Text("Msg.FreeRecSpace");
  sort_ascending_text_ = Text("Col.SortAscending");
  sort_descending_text_ = Text("Col.SortDescending");
  input_pass_form_->SetRoleNames(CoreText(state_, TextId::CaptionManager),
                                 CoreText(state_, TextId::CaptionViewer));
  web_site_ = Text("Msg.CompanyWebsite");
  // The address comes from the language file, so a switch can show or hide this item.
  ui_->NodeWebSite->setVisible(IsConfiguredAddress(web_site_));
  app_title_ = Text("App.Title");
  logon_text_ = CoreText(state_, TextId::CaptionLogon);
  logout_text_ = CoreText(state_, TextId::CaptionLogout);
  UpdateLoginButton();
  UpdateOperatorStatus();
  // Last, because the translated captions decide the width.
  FitPageButtonColumn();
}

void MainWindow::FitPageButtonColumn() {
  // The column of page buttons is as wide as its widest caption, with room
  // for the scroll bar it shows on a short screen.
  ui_->toolBarMenu->adjustSize();
  // Buttons 96 wide, a scroll bar of 17 and a frame of 1 on both sides make 96 + 17 + 2 = 115.
  const int width = ui_->toolBarMenu->sizeHint().width() +
                    ui_->pgScroller->verticalScrollBar()->sizeHint().width() +
                    2 * ui_->pgScroller->frameWidth();
  ui_->pgScroller->setFixedWidth(width);
}

void MainWindow::ClearSortMenu() {
  // Clearing deletes the actions the menu owns, so the remembered checked items must be set to
  // null below or they would dangle. The groups belong to the window and would pile up at each
  // rebuild if they were not deleted.
  ui_->NodeSortColumn->clear();
  delete sort_column_group_;
  delete sort_direction_group_;
  sort_column_group_ = nullptr;
  sort_direction_group_ = nullptr;
  sort_column_checked_ = nullptr;
  sort_direction_checked_ = nullptr;
}

void MainWindow::BuildSortMenu() {
  ClearSortMenu();
  sort_column_group_ = new QActionGroup(this);
  sort_direction_group_ = new QActionGroup(this);
  const std::vector<std::string> headers = ShownCallColumnHeaders();
  for (const std::string& header : headers) {
    QAction* item = ui_->NodeSortColumn->addAction(ToQString(header));
    item->setCheckable(true);
    sort_column_group_->addAction(item);
  }
  ui_->NodeSortColumn->addSeparator();
  // Ascending is added to its group first; SortByCheckedItems and CheckSortMenu rely on it being
  // number 0 there.
  QAction* ascending = ui_->NodeSortColumn->addAction(sort_ascending_text_);
  QAction* descending = ui_->NodeSortColumn->addAction(sort_descending_text_);
  for (QAction* item : {ascending, descending}) {
    item->setCheckable(true);
    sort_direction_group_->addAction(item);
  }
  // One column and one direction at a time, shown as radio items; the
  // checked ones are remembered, so that a click on the checked item does
  // nothing.
  sort_column_group_->setExclusive(true);
  sort_direction_group_->setExclusive(true);
  ascending->setChecked(true);
  // With no column checked, a change of direction sorts nothing until a column is clicked or
  // CheckSortMenu sets one.
  sort_column_checked_ = nullptr;
  sort_direction_checked_ = ascending;
  connect(sort_column_group_, &QActionGroup::triggered, this, &MainWindow::SortColumnItemClicked);
  connect(sort_direction_group_, &QActionGroup::triggered, this,
          &MainWindow::SortSequenceItemClicked);
}

void MainWindow::SortColumnItemClicked(QAction* item) {
  if (item == sort_column_checked_) return;
  sort_column_checked_ = item;
  SortByCheckedItems();
}

// Finds the column by caption among those shown now. With headers Time, Number and Agent, a
// checked Agent sorts column 2. A caption that is no longer shown sorts nothing, and of two equal
// captions the first is taken.
void MainWindow::SortByCheckedItems() {
  if (sort_column_checked_ == nullptr) return;
  const std::vector<std::string> headers = ShownCallColumnHeaders();
  const QString caption = sort_column_checked_->text().trimmed();
  const auto it = std::find_if(headers.begin(), headers.end(), [&caption](const std::string& h) {
    return ToQString(h) == caption;
  });
  if (it == headers.end()) return;
  const bool ascending = sort_direction_group_->actions().value(0)->isChecked();
  if (MainPage* search = pages_[kPageSearch].page)
    search->SortByColumn(static_cast<int>(it - headers.begin()), ascending);
}

// The reverse path: the menu is set to an order given by the caller. setChecked does not emit
// triggered, so this causes no new sort.
void MainWindow::CheckSortMenu(int column, bool ascending) {
  if (sort_column_group_ == nullptr || sort_direction_group_ == nullptr) return;
  const QList<QAction*> columns = sort_column_group_->actions();
  // value gives null for a column out of range, negative ones included, which leads to the branch
  // that unchecks.
  sort_column_checked_ = columns.value(column);
  if (sort_column_checked_ != nullptr) {
    sort_column_checked_->setChecked(true);
  } else if (QAction* checked = sort_column_group_->checkedAction()) {
    // A column the submenu does not list: none of its items is the order.
    sort_column_group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    checked->setChecked(false);
    sort_column_group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  }
  const QList<QAction*> directions = sort_direction_group_->actions();
  if (directions.size() < 2) return;
  // With the remembered item updated as well, a later click on this same direction counts as no
  // change.
  sort_direction_checked_ = directions[ascending ? 0 : 1];
  sort_direction_checked_->setChecked(true);
}

void MainWindow::SortSequenceItemClicked(QAction* item) {
  if (item == sort_direction_checked_) return;
  sort_direction_checked_ = item;
  // Sort again by the checked column in the new direction.
  SortByCheckedItems();
}

// Writes the texts of the window and its forms to default.ini in the language folder, as a base
// for a translation. Pages not opened yet are left out, since they have no controls to read.
bool MainWindow::ExportLanguageTemplate() {
  const std::filesystem::path file = state_.AppDir / core::kLangFolder / "default.ini";
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  bool ok = true;
  const auto export_form = [&](QWidget* form, std::initializer_list<const char*> props) {
    if (form == nullptr) return;
    // The export stands before the && so that it runs even after an earlier failure; ok stays
    // false once one form has failed.
    for (const char* prop : props)
      ok = ExportForm(form, prop, file) && ok;
  };
  export_form(this, {"caption", "items", "hint"});
  export_form(pages_[kPageLiveView].page, {"caption", "items", "hint"});
  export_form(pages_[kPageSearch].page, {"caption", "items", "hint"});
  for (auto& [form, loader] : translated_forms_)
    export_form(form, {"caption", "items", "hint", "lines"});
  export_form(progress_form_, {"caption"});
  return ok;
}

void MainWindow::RequestExit() {
  conf_form_->SetQuestion(CoreText(state_, TextId::LogConfirmExit));
  conf_form_->exec();
  if (conf_form_->Answer() != 1) return;
  // Set before close(), because closeEvent takes a close without this flag or session_ending_ as a
  // wish to hide the window.
  exit_confirmed_ = true;
  close();
}

// Answers whether the session may end; a refusal changes nothing here.
bool MainWindow::QueryEndSession() {
  if (!recorder_.MaySessionEnd()) return false;
  session_ending_ = true;
  // Closed from the event loop, so the caller gets its answer before the recorder's shutdown
  // begins.
  QTimer::singleShot(0, this, &QWidget::close);
  return true;
}

// Unlike QueryEndSession this does not ask the recorder, and it closes the window before it
// returns.
void MainWindow::EndSession() {
  session_ending_ = true;
  // An open dialog's loop would hold the stop until someone answers it.
  CloseModalWidgets();
  close();
}

// Without a visible tray icon a hidden window could not be brought back, so it is minimised
// instead.
void MainWindow::HideToTray() {
  if (QSystemTrayIcon::isSystemTrayAvailable() && tray_->isVisible())
    hide();
  else
    showMinimized();
}

void MainWindow::RestoreFromTray() {
  if (left_) return;
  // Clears just the minimised flag, so a maximised window comes back maximised.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A further close after FormClose is simply accepted; otherwise the recorder would be shut down
  // twice.
  if (left_) {
    event->accept();
    return;
  }
  if (!session_ending_ && !exit_confirmed_) {
    event->ignore();
    HideToTray();
    return;
  }
  FormClose();
  event->accept();
}

// The order matters: first the timers and the thread, so that nothing ticks any more, then the
// pages, which may still need the recorder, and the recorder itself after them.
void MainWindow::FormClose() {
  main_timer_->stop();
  second_timer_->stop();
  extra_timer_->stop();
  if (thread_ != nullptr) {
    thread_->Stop();
    // The recorder's last queued lines go before those of the stop.
    QCoreApplication::sendPostedEvents(log_list_, QEvent::MetaCall);
  }
  for (int page : {kPageSearch, kPageLiveView, kPageAgents})
    if (MainPage* p = pages_[page].page) p->ReleaseFrame();
  recorder_.ShutDown();
  // Replaced by an empty object and not by null, because Text uses it without a test.
  language_ = std::make_unique<core::TLanguageFile>();
  tray_->hide();
  // Set before the signal, so that a slot that closes or restores the window already finds it
  // finished.
  left_ = true;
  emit left();
}

// A dialog left without saving changes nothing. A change in which columns are shown, or their
// order, rebuilds the list and the sort menu; otherwise the new widths are enough.
void MainWindow::NodeColumnsClick() {
  sel_columns_form_->SetColumnSet(SelColumnsForm::kCallSetName);
  sel_columns_form_->exec();
  if (!sel_columns_form_->Saved()) return;
  MainPage* search = pages_[kPageSearch].page;
  if (sel_columns_form_->Changed()) {
    if (search != nullptr) search->RebuildColumns();
    BuildSortMenu();
  } else if (search != nullptr) {
    search->ApplyColumnWidths();
  }
}

void MainWindow::NodeMonColsClick() {
  sel_columns_form_->SetColumnSet(SelColumnsForm::kMonSetName);
  sel_columns_form_->exec();
  if (!sel_columns_form_->Saved()) return;
  MainPage* live = pages_[kPageLiveView].page;
  if (sel_columns_form_->Changed()) {
    if (live != nullptr) live->RebuildColumns();
    if (MainPage* search = pages_[kPageSearch].page) search->ArrangeSearchOptions();
  } else if (live != nullptr) {
    live->ApplyColumnWidths();
  }
}

void MainWindow::Alert(TextId text) {
  msg_form_->ShowModal(CoreText(state_, TextId::MsgBoxAlerting), CoreText(state_, text),
                       MessageKind::kWarning);
}

// To be called after each change of login or protection: button, rights and status text are worked
// out separately from the same state.
void MainWindow::RefreshLoginState() {
  UpdateLoginButton();
  ApplyAccessRights();
  UpdateOperatorStatus();
}

void MainWindow::btnLogInOutClick() {
  if (state_.LocalLoggedIn.load()) {
    core::LogOutLocally(state_);
  } else {
    // Cancelling leaves the login as it was, and so does a wrong password, which returns before
    // the refresh.
    if (!input_pass_form_->Run(InputPassForm::kLogin)) return;
    const int role = input_pass_form_->Role();
    if (!core::LogInLocally(state_, role, ToUtf8(input_pass_form_->Password()))) {
      Alert(TextId::CausePasswordError);
      return;
    }
  }
  RefreshLoginState();
}

void MainWindow::NodeLocalAccountOnOffClick() {
  // The item's check follows the setting, never the click alone.
  const bool turning_on = !state_.SystemSettings.get()->LocalAccount.Enable;
  // Undoes the click's own toggle. With protection off, the click has checked the item and this
  // unchecks it, so a cancelled password or a failed save needs no repair.
  ui_->NodeLocalAccountOnOff->setChecked(!turning_on);
  std::error_code ec;
  if (turning_on) {
    if (!input_pass_form_->Run(InputPassForm::kSetPassword)) return;
    ec = core::TurnLocalProtectionOn(state_, ToUtf8(input_pass_form_->Password()));
  } else {
    ec = core::TurnLocalProtectionOff(state_);
  }
  if (ec) {
    Alert(TextId::LogOperationFail);
    return;
  }
  ui_->NodeLocalAccountOnOff->setChecked(turning_on);
  for (QAction* item :
       {ui_->NodeModifyPw, ui_->NodePermitExitWhenLogout, ui_->NodeClosePCWhenLogout})
    item->setEnabled(turning_on);
  RefreshLoginState();
}

void MainWindow::SetPassword(int role) {
  if (!input_pass_form_->Run(InputPassForm::kSetPassword)) return;
  // A true result means failure, as with the other calls here that store an account setting.
  if (core::SetLocalPassword(state_, role, ToUtf8(input_pass_form_->Password())))
    Alert(TextId::LogOperationFail);
}

void MainWindow::NodeModifyPwClick() {
  SetPassword(core::kAdministratorRole);
}

void MainWindow::NodeSetQueryerPwClick() {
  SetPassword(core::kViewerRole);
}

void MainWindow::NodePermitExitWhenLogoutClick() {
  // The click has toggled the check already.
  const bool permit = ui_->NodePermitExitWhenLogout->isChecked();
  if (core::SavePermitExitWhenLogout(state_, permit)) {
    // Nothing was stored, so the check returns to the value that still applies.
    ui_->NodePermitExitWhenLogout->setChecked(!permit);
    Alert(TextId::LogOperationFail);
  }
}

void MainWindow::NodeClosePCWhenLogoutClick() {
  const bool permit = ui_->NodeClosePCWhenLogout->isChecked();
  if (core::SaveClosePCWhenLogout(state_, permit)) {
    ui_->NodeClosePCWhenLogout->setChecked(!permit);
    Alert(TextId::LogOperationFail);
  }
}

void MainWindow::UpdateLoginButton() {
  const bool enabled = state_.SystemSettings.get()->LocalAccount.Enable;
  ui_->btnLogInOut->setVisible(enabled);
  ui_->RzSpacer3->setVisible(enabled);
  // Caption and icon may be out of date while the button is hidden; the call that shows it again
  // renews them.
  if (!enabled) return;
  const bool logged_in = state_.LocalLoggedIn.load();
  ui_->btnLogInOut->setText(logged_in ? logout_text_ : logon_text_);
  ui_->btnLogInOut->setIcon(
      StandardIcon(logged_in ? QStyle::SP_DialogCloseButton : QStyle::SP_DialogYesButton));
}

// Empty unless protection is on and someone is logged in. Any role other than the administrator's
// is shown as the viewer.
void MainWindow::UpdateOperatorStatus() {
  const core::LocalLogin login = core::LocalLoginOf(state_);
  QString text;
  if (login.protection && login.logged_in)
    text = CoreText(state_, login.role == core::kAdministratorRole ? TextId::CaptionManager
                                                                   : TextId::CaptionViewer);
  status_operator_->setText(text);
}

// Runs at start and on each beat of the second timer, so the notice goes within about five seconds
// once a box is configured.
void MainWindow::UpdateDeviceStatus() {
  const bool no_box = recorder_.NoBoxConfigured();
  if (no_box) status_devices_->setText(CoreText(state_, TextId::MsgNoBoxConfigured));
  status_devices_->setVisible(no_box);
}

// Works out the rights once and passes them to the controls. It sets states in both directions, so
// the same call serves for login and logout.
void MainWindow::ApplyAccessRights() {
  const core::LocalAccess access = core::LocalAccessOf(core::LocalLoginOf(state_));
  ui_->btnSysSettings->setEnabled(access.settings);
  ui_->NodeSysSettings->setEnabled(access.settings);
  // Disabling the menu item also stops its Ctrl+Q shortcut. The tray item and the button need
  // their own calls.
  for (QAction* exit : {ui_->NodeExit, Item("TrayNodeExit")})
    exit->setEnabled(access.exit);
  ui_->btnExit->setEnabled(access.exit);
  // The button has its own enabled state; disabling the menu action would not grey it out.
  ui_->btnBackup->setEnabled(access.data_files);
  for (const char* name :
       {"NodeBackup", "NodeImport", "NodeExport", "NodeExportWav", "NodeViewSystenPath"})
    Item(name)->setEnabled(access.data_files);
  status_rec_path_->setVisible(access.record_path);
  ui_->NodeLocalAccount->setEnabled(access.account_menu);
  ui_->NodeLocalAccount->menuAction()->setEnabled(access.account_menu);
  // Hidden buttons too, so that one shown later has the same state.
  for (int page : {kPageUsers, kPageAgents, kPageSimpleStat, kPageStatistic, kPagePhoneBook})
    pages_[page].button->setEnabled(access.pages);
  // The live view may not exist yet, and its controls belong to the page, so they are looked up by
  // name and passed over when absent.
  if (MainPage* live = pages_[kPageLiveView].page) {
    live->ApplyLocalRights();
    for (const char* name : {"NodeChanSetting", "NodeDevPro"})
      if (auto* item = live->findChild<QAction*>(QLatin1String(name)))
        item->setEnabled(access.line_settings);
    if (auto* button = live->findChild<QWidget*>(QStringLiteral("btnSetPro")))
      button->setEnabled(access.line_settings);
  }
  // Reaches the log viewers that exist at this moment; one opened later has to apply the right
  // itself.
  for (QWidget* viewer : findChildren<QWidget*>(QStringLiteral("TViewOrPrintLogForm")))
    if (auto* button = viewer->findChild<QWidget*>(QStringLiteral("btnDelete")))
      button->setEnabled(access.log_delete);
  ui_->btnSearch->setEnabled(access.search);
  // A locked window falls back to the live view, whichever page was open. If it is in front
  // already, ShowPage does nothing.
  if (access.locked) ShowPage(kPageLiveView);
}

void MainWindow::OpenWebSite() {
  // The text comes from a language file and may be anything, so it is handed to the desktop only
  // if it is a web address.
  if (IsWebAddress(web_site_)) QDesktopServices::openUrl(QUrl(web_site_.trimmed()));
}

void MainWindow::MainTimerTick() {
  if (!TickedOnThread()) recorder_.Tick();
  // Polled here whichever thread does the ticking, because the tray icon may be used from the GUI
  // thread alone.
  if (recorder_.TakeBalloonRequest())
    tray_->showMessage(CoreText(state_, TextId::MsgBoxAlerting),
                       CoreText(state_, TextId::MsgClosePCForbidden), QSystemTrayIcon::Information,
                       kBalloonMs);
}

void MainWindow::SecondTimerTick() {
  if (!TickedOnThread()) recorder_.SecondTick();
  UpdateDeviceStatus();
  // Without a value the last text stays in the status bar.
  if (const auto free = recorder_.FreeSpaceMB()) {
    const QString text =
        ToQString(FreeSpaceText(ToUtf8(free_space_caption_), static_cast<std::uint64_t>(*free)));
    status_free_space_->setText(text);
    status_free_space_->setToolTip(text);
  }
  // Before the recorder's first look at the disks nothing is known: no alarm.
  const std::optional<std::string> dir = recorder_.RecordDir();
  if (!dir) return;
  // An empty folder name brings the no-space warning in place of caption and path; a folder
  // "D:/rec" is shown as the caption, a space and "D:/rec".
  const QString text =
      dir->empty() ? no_space_text_ : rec_path_caption_ + QLatin1Char(' ') + ToQString(*dir);
  status_rec_path_->setText(text);
  status_rec_path_->setToolTip(text);
}

}  // namespace kelvane::desktop
