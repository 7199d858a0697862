#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main_page.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolButton;

namespace Ui {
class MainWindow;
}

namespace kelvane::core {
enum class TextId : std::size_t;
class CoreState;
class Recorder;
class RecorderThread;
class TLanguageFile;
}  // namespace kelvane::core

namespace kelvane::desktop {

class ConfForm;
class InputPassForm;
class LogListModel;
class MsgForm;
class SelColumnsForm;
class SelLangForm;
class MultiConfForm;
class TAboutForm;
class TEditCallLogCommentForm;
class TRecLogPropertyForm;
class ProgressStatusForm;

// Sorvic's main window (TMainForm): tool bar, page buttons and pages, log
// list, status panes, menus, tray icon and the two timers that tick the
// recorder. It runs the recorder's start-up phases around its own pages and
// language choice, and its stop after the pages. Everything runs on the
// user-interface thread.
//
// Given a recorder thread, the window hands the ticks to it once the
// recorder's services have started (until then its own timers tick, so the
// start-up phases never run beside a tick); its timers then only show what
// the recorder's state says. Log lines from the recorder's thread are queued
// to the window. At the stop the thread ends before the recorder's stop.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  using PageFactory = std::function<MainPage*(QWidget* parent)>;
  using Loader = std::function<void(const core::TLanguageFile&)>;

  // `arguments` are the program's (the first is the program itself);
  // `thread`, when given, ticks `recorder` and outlives the window.
  MainWindow(core::Recorder& recorder, QStringList arguments, QWidget* parent = nullptr,
             core::RecorderThread* thread = nullptr);
  ~MainWindow() override;

  // Pages, menu commands and windows are registered here before the window
  // is first shown. A page without a factory has no button, a menu
  // item without a handler is not shown.
  void SetPageFactory(int page, PageFactory factory);
  void SetMenuHandler(const QString& item, std::function<void()> handler);
  // A window translated (and then its loader run) on every language change.
  void AddTranslatedForm(QWidget* form, Loader loader = {});

  // Page actions.
  void ShowPage(int page);
  MainPage* Page(int page) const;
  int CurrentPage() const { return current_page_; }

  // The language menu item with this caption is applied.
  void ApplyLanguage(const QString& name);
  // Writes Lang/default.ini, the template of every translated window.
  bool ExportLanguageTemplate();

  // Exit with confirmation (tool bar, File menu, tray menu).
  void RequestExit();
  // The desktop asks whether the session may end; true allows it and the
  // program then leaves without confirmation.
  bool QueryEndSession();
  // A stop from the system: the program leaves in order.
  void EndSession();
  // Out of the tray and to the front.
  void RestoreFromTray();

  // The sort submenu shows the search page's sort: the column at `column`
  // and the direction are checked.
  void CheckSortMenu(int column, bool ascending);

  // The column choosers of the call list and the monitor list.
  void NodeColumnsClick();
  void NodeMonColsClick();

  // Local operator login: the tool bar button and the local-account menu.
  void btnLogInOutClick();
  void NodeLocalAccountOnOffClick();
  void NodeModifyPwClick();
  void NodeSetQueryerPwClick();
  void NodePermitExitWhenLogoutClick();
  void NodeClosePCWhenLogoutClick();
  // The window as the login state allows it.
  void UpdateLoginButton();
  void ApplyAccessRights();
  void UpdateOperatorStatus();
  // Says in the status bar when the device library found no box to start.
  void UpdateDeviceStatus();

  // One tick of each timer: the recorder's tick (unless its thread ticks
  // it), then what it shows.
  void MainTimerTick();
  void SecondTimerTick();

  LogListModel& LogList() { return *log_list_; }
  MsgForm& Msg() { return *msg_form_; }
  ConfForm& Conf() { return *conf_form_; }
  MultiConfForm& MultiConf() { return *multi_conf_form_; }
  SelLangForm& SelLang() { return *sel_lang_form_; }
  InputPassForm& InputPass() { return *input_pass_form_; }
  SelColumnsForm& SelColumns() { return *sel_columns_form_; }
  ProgressStatusForm& Progress() { return *progress_form_; }
  // The record dialogs of the search page and the About window.
  TEditCallLogCommentForm& EditCallLogComment() { return *edit_comment_form_; }
  TRecLogPropertyForm& RecLogProperty() { return *rec_property_form_; }
  TAboutForm& About() { return *about_form_; }
  bool HasLeft() const { return left_; }
  // Nobody can answer a dialog (no display): the start asks nothing.
  void SetUnattended(bool unattended) { unattended_ = unattended; }
  // The language (a name in Lang) that an unattended start uses when none has
  // been chosen; it is not stored as chosen.
  void SetLocaleLanguage(const QString& name) { locale_language_ = name; }

 Q_SIGNALS:
  // The program has stopped in order; the event loop may end.
  void left();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct PageSlot {
    PageFactory factory;
    MainPage* page = nullptr;
    QWidget* tab = nullptr;
    QToolButton* button = nullptr;
    QAction* action = nullptr;
    bool allowed = false;  // the feature switches let its button show
  };

  void InitPrivateFields();
  void SetUpWidgets();
  void SetUpTray();
  void SetUpMenus();
  void StartUp();
  void InitPageButtons();
  void UpdatePageButton(int page);
  void CheckPageAction(int page);
  void BuildLanguageMenu();
  void LanguageItemClicked(QAction* item);
  void SwitchLanguage(QAction* item, bool remember);
  void UseLocaleLanguage();
  void ChooseLanguageAtStart();
  void LoadMainTexts();
  void FitPageButtonColumn();
  void TranslatePage(MainPage& page);
  void BuildSortMenu();
  void ClearSortMenu();
  void SortColumnItemClicked(QAction* item);
  void SortSequenceItemClicked(QAction* item);
  // Asks the search page to sort by the checked column and direction.
  void SortByCheckedItems();
  void ApplyFeatureSwitches();
  void ApplyAppFuncType();
  void HideToTray();
  void FormClose();
  std::vector<std::string> ShownCallColumnHeaders() const;
  void OpenWebSite();
  QAction* Item(const char* name) const;
  QString Text(const char* key) const;
  bool TickedOnThread() const;
  void SetPassword(int role);
  void RefreshLoginState();
  void Alert(core::TextId text);

  core::Recorder& recorder_;
  core::RecorderThread* thread_;
  core::CoreState& state_;
  QStringList arguments_;
  std::unique_ptr<Ui::MainWindow> ui_;
  std::unique_ptr<core::TLanguageFile> language_;
  LogListModel* log_list_;
  QLabel* status_operator_;
  QLabel* status_rec_path_;
  QLabel* status_free_space_;
  QLabel* status_devices_;
  QSystemTrayIcon* tray_;
  QMenu* tray_menu_;
  QTimer* main_timer_;
  QTimer* second_timer_;
  QTimer* extra_timer_;
  MsgForm* msg_form_;
  ConfForm* conf_form_;
  MultiConfForm* multi_conf_form_;
  SelLangForm* sel_lang_form_;
  ProgressStatusForm* progress_form_;
  InputPassForm* input_pass_form_;
  SelColumnsForm* sel_columns_form_;
  TEditCallLogCommentForm* edit_comment_form_;
  TRecLogPropertyForm* rec_property_form_;
  TAboutForm* about_form_;
  QActionGroup* language_group_;
  QActionGroup* sort_column_group_ = nullptr;
  QActionGroup* sort_direction_group_ = nullptr;
  // The items checked last, by a click or by the search page.
  QAction* sort_column_checked_ = nullptr;
  QAction* sort_direction_checked_ = nullptr;

  std::array<PageSlot, kPageCount + 1> pages_{};  // by page number; 0 unused
  std::map<QString, std::function<void()>> menu_handlers_;
  std::vector<std::pair<QPointer<QWidget>, Loader>> translated_forms_;

  int current_page_ = -1;
  QString rec_path_caption_;
  QString no_space_text_;
  QString free_space_caption_;
  QString web_site_;
  QString sort_ascending_text_;
  QString sort_descending_text_;
  QString app_title_;
  QString logon_text_;
  QString logout_text_;
  QString locale_language_;
  bool first_show_ = true;
  bool exit_confirmed_ = false;
  bool session_ending_ = false;
  bool left_ = false;
  bool unattended_ = false;
};

}  // namespace kelvane::desktop
