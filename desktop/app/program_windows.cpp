/*
 * Builds the program's dialogs once, with the main window as parent, and ties them to it through
 * translation hooks, menu commands and page factories. Menu commands run a dialog modally with
 * exec(), so the same object serves each opening. A page is made only when its factory is called;
 * the factory then wires the page's callbacks to the shared dialogs and to the window's own
 * message boxes. Pages therefore hold no dialogs of their own for these tasks, and the captured
 * recorder, window and forms must outlive the callbacks.
 */
#include "program_windows.h"

#include "agent_frame.h"
#include "common_dialogs.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "data_file_actions.h"
#include "dev_pro_form.h"
#include "disk_form.h"
#include "file_choosers.h"
#include "line_prop_form.h"
#include "main_window.h"
#include "new_edit_addr_form.h"
#include "new_edit_agent_form.h"
#include "new_edit_user_form.h"
#include "phone_book_frame.h"
#include "qt_text.h"
#include "search_rec_frame.h"
#include "search_record_actions.h"
#include "simple_stat_frame.h"
#include "state_frame.h"
#include "statistic_frame.h"
#include "sys_settings_form.h"
#include "users_frame.h"
#include "view_or_print_log_form.h"

namespace kelvane::desktop {

// The callbacks capture each form pointer by value and not `this`, so they depend on the forms,
// the window and the recorder, but not on this object. Each form has to be created before the
// lines that register or capture it.
ProgramWindows::ProgramWindows(core::Recorder& recorder, const core::UsersTable& users,
                               MainWindow& window, core::RecorderThread* thread) {
  core::CoreState& state = recorder.State();
  line_form_ = new LinePropForm(recorder, &window);
  device_form_ = new DevProForm(recorder, &window);
  window.AddTranslatedForm(line_form_);
  window.AddTranslatedForm(device_form_);
  settings_form_ = new TSysSettingsForm(recorder, &window);
  // The callback gives the form the language file itself for a step of its own; forms registered
  // without one, such as line_form_, have no such step here.
  window.AddTranslatedForm(settings_form_,
                           [form = settings_form_](const core::TLanguageFile& language) {
                             form->TranslateLists(language);
                           });
  // The form lives on between openings, so the feature switches are applied anew before each
  // exec() and not just once at creation.
  window.SetMenuHandler(QStringLiteral("NodeSysSettings"), [form = settings_form_] {
    form->ApplyFeatureSwitches();
    form->exec();
  });
  agent_form_ = new TFormNewEditAgent(state, &window);
  window.AddTranslatedForm(agent_form_, [form = agent_form_](const core::TLanguageFile& language) {
    form->TranslateCaptions(language);
  });
  user_form_ = new TFormNewEditUser(state, users, &window);
  window.AddTranslatedForm(user_form_);
  addr_form_ = new TFormNewEditAddr(state, &window);
  window.AddTranslatedForm(addr_form_);
  log_viewer_ = new TViewOrPrintLogForm(state, &window);
  window.AddTranslatedForm(log_viewer_);
  window.SetMenuHandler(QStringLiteral("NodeViewLog"), [form = log_viewer_] { form->exec(); });
  disk_form_ = new TDiskForm(state, &window);
  window.AddTranslatedForm(disk_form_, [form = disk_form_](const core::TLanguageFile& language) {
    form->TranslateCaptions(language);
  });
  window.SetMenuHandler(QStringLiteral("NodeViewDisk"), [form = disk_form_] { form->exec(); });
  data_files_ = new DataFileActions(recorder, window);
  // The backup, import and export commands share the window's dialogs, passed by address.
  data_files_->UseDialogs({&window.Msg(), &window.Conf(), &window.MultiConf(), &window.Progress()});
  window.SetMenuHandler(QStringLiteral("NodeBackup"),
                        [files = data_files_] { files->NodeBackupClick(); });
  window.SetMenuHandler(QStringLiteral("NodeImport"),
                        [files = data_files_] { files->ImportRecords(); });
  window.SetMenuHandler(QStringLiteral("NodeExport"),
                        [files = data_files_] { files->ExportAllRecords(); });
  window.SetMenuHandler(QStringLiteral("NodeExportWav"),
                        [files = data_files_] { files->ExportAllWaveFiles(); });
  // This call comes last because the factories copy the form pointers here; a form created
  // afterwards would be captured as an uninitialised pointer.
  AddPages(recorder, users, window, thread);
}

// `thread` is captured by value because it is a pointer parameter that ends with this call, and it
// may be null. `recorder`, `users` and `window` are references, so capturing them by reference
// reaches the objects themselves, which must live as long as the factories.
void ProgramWindows::AddPages(core::Recorder& recorder, const core::UsersTable& users,
                              MainWindow& window, core::RecorderThread* thread) {
  core::CoreState& state = recorder.State();
  window.SetPageFactory(kPageAgents, [&recorder, form = agent_form_](QWidget* parent) {
    return static_cast<MainPage*>(new TMyAgentFrame(recorder, *form, parent));
  });
  window.SetPageFactory(kPageUsers, [&state, &users, form = user_form_](QWidget* parent) {
    return static_cast<MainPage*>(new TMyUsersFrame(state, users, *form, parent));
  });
  window.SetPageFactory(kPagePhoneBook, [&state, form = addr_form_](QWidget* parent) {
    return static_cast<MainPage*>(new TFramePhoneBook(state, *form, parent));
  });
  window.SetPageFactory(kPageLiveView, [&recorder, &window, thread, line_form = line_form_,
                                        device_form = device_form_,
                                        settings_form = settings_form_](QWidget* parent) {
    auto* frame = new TStateFrame(recorder, parent, thread);
    // Qt drops this connection when either the form or the frame is destroyed, so the form, which
    // is made independently of the page, does not call a deleted frame.
    QObject::connect(settings_form, &TSysSettingsForm::deviceListSaved, frame,
                     &TStateFrame::RefreshBoardCaptions);
    // The page passes only a channel number; the one shared form serves every line.
    frame->EditLineProperties = [line_form](int channel) {
      EditLineProperties(*line_form, channel);
    };
    frame->EditDeviceProperties = [device_form](int board) {
      EditDeviceProperties(*device_form, board);
    };
    frame->ShowMessage = [&window](const QString& caption, const QString& text) {
      window.Msg().ShowModal(caption, text);
    };
    // HasLeft() is read each time the lambda is called, so the answer is the window's state at
    // that moment and not at the page's creation.
    FollowCallsOf(recorder, frame, [&window] { return window.HasLeft(); });
    return static_cast<MainPage*>(frame);
  });
  window.SetPageFactory(kPageSearch, [&recorder, &window](QWidget* parent) {
    auto* frame = new TSearchRecFrame(recorder, parent);
    frame->RecordActions().UseDialogs({&window.Msg(), &window.Conf(), &window.MultiConf(),
                                       &window.Progress(), &window.EditCallLogComment(),
                                       &window.RecLogProperty()});
    frame->ChooseColumns = [&window] { window.NodeColumnsClick(); };
    frame->SortMarked = [&window](int column, bool ascending) {
      window.CheckSortMenu(column, ascending);
    };
    return static_cast<MainPage*>(frame);
  });
  // Asks through the window's shared question dialog and blocks until it closes. Only answer 1
  // counts as consent; any other value gives false. Both statistics pages below get a copy of this
  // lambda, which holds nothing but the reference to the window.
  const auto confirm = [&window](const QString& question) {
    window.Conf().SetQuestion(question);
    window.Conf().exec();
    return window.Conf().Answer() == 1;
  };
  window.SetPageFactory(kPageSimpleStat, [&recorder, confirm](QWidget* parent) {
    auto* frame = new TSimpleStatFrame(recorder, parent);
    frame->Confirm = confirm;
    // The filter text is looked up when the chooser opens, so it comes from the texts in use then.
    // Capturing the raw `frame` pointer works because the callback is stored in that same frame.
    frame->ChooseSaveFile = [frame, &recorder](const QString& proposed) {
      return ChooseSaveFileIn(
          frame, proposed,
          ToQString((*recorder.State().Texts.get())[core::TextId::FilterStatistics]));
    };
    return static_cast<MainPage*>(frame);
  });
  window.SetPageFactory(kPageStatistic, [&recorder, &window, confirm](QWidget* parent) {
    auto* frame = new TMyStatisticFrame(recorder, parent);
    frame->Confirm = confirm;
    frame->ShowMessage = [&window](const QString& caption, const QString& text) {
      window.Msg().ShowModal(caption, text);
    };
    frame->ChooseSaveFile = [frame, &recorder](const QString& proposed) {
      return ChooseSaveFileIn(
          frame, proposed, ToQString((*recorder.State().Texts.get())[core::TextId::FilterReport]));
    };
    return static_cast<MainPage*>(frame);
  });
}

}  // namespace kelvane::desktop
