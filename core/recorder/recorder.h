#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/alarms/tick_counter.h"
#include "core/db/db_probe.h"
#include "core/devices/device_libraries.h"
#include "core/engine/engine_context.h"
#include "core/engine/line_name_pusher.h"
#include "platform/secrets.h"

namespace kelvane::platform {
class Clock;
class SecretBox;
}  // namespace kelvane::platform

namespace kelvane::core {

class AlarmMail;
class AlarmMonitor;
class AutoSeating;
class CallLogDb;
class CallLogDbStore;
class CoreState;
class DiskKeeper;
class Engine;
class EngineRecordingControl;
class LiveReadings;
class ManualRecording;
class UsersTable;
struct ABoardPro;
struct ALineProInfo;
struct SeatRow;
struct Settings;
struct SettingsWritePlan;

// What ApplyDeviceList did with a rewritten "tavo.ini".
enum class DeviceListApply {
  Started,        // the device library was not running and now runs the new list
  StartFailed,    // it was not running and does not start with the new list either
  RestartNeeded,  // it runs: it reads the file only at its start
};

// The running recorder: the start-up and stop order, the 50 ms tick and the
// 5 s tick, and the commands of operators, remote clients and web users.
// Owns the libraries' adapters, the call-record database, the engine, the
// disk keeping and the alarms; the faces read the state it gives and act
// through its commands, never through the libraries.
//
// Threads: the start-up phases, the ticks, ShutDown, the manual recording
// commands and the notifications run on one thread, the one that ticks it
// (a RecorderThread, or the face's own timers). The other commands are
// library calls, row writes under ChannelTableLock and log lines, and the
// state read after a tick is kept for other readers: a face may call them
// from its own thread while the recorder ticks.
class Recorder {
 public:
  // The ticks between tries to store the call records that wait for the
  // database: 3 s, doubled after each try that stores none, up to 1 min.
  static constexpr int kPendingRetryTicks = 60;
  static constexpr int kPendingRetryMaxTicks = 1200;

  // `disk_space` measures the file systems of the recording folders.
  Recorder(CoreState& state, const platform::SecretBox& secrets, DeviceLibraries libraries,
           const platform::Clock& clock, DiskSpaceProbe disk_space = platform::disk_space);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  CoreState& State() { return state_; }
  const platform::Clock& Clock() const { return ctx_.clock; }
  // The call-record database that the search and the web read.
  CallLogDb& CallLog() { return *call_log_; }
  // The web accounts: the desktop's users page edits them and the web's
  // login reads them through this one table, whose changes end the web
  // sessions of the accounts they concern.
  UsersTable& Users() { return *users_; }

  // Start-up, in this order; a face draws and asks (the language) between
  // the phases.
  // 1. The settings from system.ini.
  void LoadSettings();
  // 2. The device library, the boxes and channels with their properties.
  //    Its log lines are in the chosen language ([CommonInfo] LangName), or,
  //    while none is chosen, in `fallback_language`, the one the program
  //    runs in (the locale's on a start where nobody can choose); empty:
  //    the built-in one. A later start of the library (ApplyDeviceList)
  //    follows the same rule.
  void StartDevices(std::string fallback_language = {});
  // 3. The log's start lines (naming `program_path`), the feature switches,
  //    the web server, the default mail template, the single-function
  //    settings, the message server and the history deletion set to run at
  //    start.
  void StartServices(std::string_view program_path);
  // After the settings dialog rewrote "tavo.ini": a device library that is
  // not running (it failed to start or had no box) is started on the new
  // file, with the boxes, channels and message-server channels; a running
  // one keeps its list, the box comments are read again from the file, and
  // the box enable flags are not kept at exit (DeviceListChanged), as they
  // are when the list does not start either. On the ticking thread (it
  // fills the tables).
  DeviceListApply ApplyDeviceList();
  // Whether the last start of the device library found no box in
  // "tavo.ini". Any thread.
  bool NoBoxConfigured() const;
  // The last step: the web server stops, running recordings are filed, the
  // exit line is logged, the settings and box enable flags are saved, the
  // device library and then the message server are released.
  void ShutDown();

  // The web server, started and stopped in the order above; empty: none.
  // The stop returns only when no web thread uses the core any more.
  std::function<void()> StartWebServer;
  std::function<void()> StopWebServer;

  // Every 50 ms: the alarm mail's outcome, the engine's poll, the call
  // records that wait for the database (from every 3 s while any wait), the
  // queued log lines, the audible alarms.
  void Tick();
  // Every 5 s: free space, recording folder, history deletion, disk-full
  // cleaning, box serials, the server's line properties (every 2 min), the
  // alarm mail (every 3 min) and the automatic seating (every 30 s).
  void SecondTick();
  // What the last SecondTick found: the free recording space in MB (empty
  // when it could not be measured) and the folder of the next recording (''
  // when none has room; empty before the first SecondTick). Any thread.
  std::optional<int> FreeSpaceMB() const;
  std::optional<std::string> RecordDir() const;

  // Whether the desktop session may end now: not while the local login
  // protects the recorder and nobody is logged in, which also raises the
  // balloon request.
  bool MaySessionEnd();
  // The balloon request, taken once. Both any thread.
  bool TakeBalloonRequest();

  // Manual recording of a channel (the live view and the remote peer share
  // it): Start needs the manual start mode and an idle line; Stop takes any
  // recording and ends its call. True when it started or stopped. On the
  // ticking thread only: they go into the engine's recording state.
  bool StartManualRecording(int c);
  bool StopRecording(int c);

  // Boxes: enable or pause (parameter, DevEnable, log line), the box's own
  // web server (true when taken), the working time (devpro.ini, then the
  // row; the file's error), the comment ("tavo.ini", then the row; the
  // file's error) and the connected flag (written on the engine's
  // notification, which it then passes on).
  void SetBoardEnabled(int board, bool enable);
  bool SetBoardWeb(int board, bool enable);
  std::error_code SetBoardWorkingTime(int board, const ABoardPro& pro);
  std::error_code SetBoardComment(int board, std::string_view comment);
  void SetBoardConnected(int board, bool connected);

  // Listening to a line on the PC and talking into it; the library's result
  // (0 done). One of each at a time.
  int StartListening(int c);
  void StopListening();
  int StartTalking(int c);
  void StopTalking();
  // Every channel's voice level and box status into the channel rows; one
  // reader at a time.
  void ReadVoiceLevels();
  void ReadBoxStatus();
  // Tells the message-server client of channel `c` whether it records.
  void SetClientRecordState(int c, bool recording);

  // Lines: edited properties into the row (the line dialog has written
  // linepro.ini), the server database's line properties, and edited settings
  // published with every channel's effective start mode.
  void UpdateLineProperties(int c, const ALineProInfo& line);
  void ReloadLineProperties();
  void ApplySettings(Settings settings);

  // The settings dialog's save: the mail template file when it was edited,
  // the backup flags cleared when the plan empties the last-backup date (when
  // the database refuses, the date is kept and `backup_flags_kept` says so),
  // the plan's keys into system.ini (on the first failure nothing more is
  // written nor applied, and its error is returned), then what the running
  // recorder takes at once (the lists, the message servers, the settings and
  // start modes, the web server, the database connection). User-interface
  // thread.
  struct SettingsSaveResult {
    std::error_code error;
    bool backup_flags_kept = false;
  };
  SettingsSaveResult SaveSettings(SettingsWritePlan plan);
  // The web server as the settings switch it: on at a port or off, and a
  // new port while it serves. Unset: there is no web server.
  std::function<void(bool enabled, int port)> SwitchWebServer;
  std::function<void(int port)> MoveWebServer;
  // A connection test of the database that `settings` describe, to run on a
  // worker thread (it waits for the login); the shared connection is not
  // touched.
  std::function<DbProbeResult()> DatabaseProbe(DbSettings settings) const;
  // Sends every channel's number, line name and agent name to the boxes on
  // a worker thread; a new push replaces one still running. The outcome is
  // ready when the push has ended.
  std::future<LinePushOutcome> PushLineNamesToDevices();

  // Seating: the agents page's apply of a template's seat rows to the
  // channels and linepro.ini (the file's error is returned), and its notice
  // that an agent was added, edited or deleted, after which the automatic
  // seating applies its template again. Any thread.
  std::error_code ApplySeatRows(std::span<const SeatRow> rows);
  void AgentsChanged();
  // The template the automatic seating applied last; -1 none. Any thread.
  int LastAppliedSeating() const;

  // Notifications, run on the ticking thread (set them before it starts): a
  // box logged in or was lost; a line went off hook (true) or its call ended
  // (false).
  std::function<void(int board, bool connected)> OnBoardConnectionChanged;
  std::function<void(int channel, bool started)> OnChannelCallActivity;

 private:
  // Tries to store the call records that wait for the database, when their
  // time has come.
  void StoreWaitingRecords();

  CoreState& state_;
  platform::SecretBox secrets_;  // user-interface thread
  DeviceLibraries libraries_;
  std::unique_ptr<CallLogDb> call_log_;
  std::unique_ptr<CallLogDbStore> store_;
  std::unique_ptr<UsersTable> users_;
  EngineContext ctx_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<EngineRecordingControl> recording_;
  std::unique_ptr<ManualRecording> manual_;
  std::unique_ptr<LiveReadings> readings_;
  std::unique_ptr<DiskKeeper> disk_;
  std::unique_ptr<AlarmMail> alarm_mail_;
  std::unique_ptr<AlarmMonitor> alarms_;
  std::unique_ptr<LineNamePusher> line_names_;
  std::string start_language_;  // StartDevices' fallback language
  std::unique_ptr<AutoSeating> seating_;
  TickCounter line_pro_counter_{24, 22};
  TickCounter seating_counter_{6, 0};
  int pending_ticks_ = 0;
  int pending_retry_ticks_ = kPendingRetryTicks;
  std::atomic<bool> balloon_requested_{false};
  std::atomic<bool> no_box_{false};
};

}  // namespace kelvane::core
