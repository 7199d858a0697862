#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::core {
class AlarmMail;
class CallLogDb;
class CallLogDbStore;
class CoreState;
class DiskCleaningGate;
class Engine;
class MendroLink;
class TavolinkDevice;
class ToneBeeper;
struct EngineContext;
}  // namespace kelvane::core

namespace kelvane::platform {
class SecretBox;
}

namespace kelvane::desktop {

class LiveDevice;

// Every call from the desktop into the recording core and the three
// libraries goes through these hooks, so that the main window's order can be
// checked against fakes and so that core routines replace the stand-ins
// below as they are built. An empty hook is skipped.
//
// EngineWiring fills each hook with the core's routine or the library call:
// - InitDevices, StartMessageServers, StopAllRecordings, GetFreeRecordSpaceMB,
//   SelectRecordDir, AutoDeleteHistory, DeleteOldestRecords (with the
//   disk-cleaning gate), IsChannelInRecordTime, IsBoardInTime: the core's.
// - EnginePoll: hands a finished alarm mail's outcome to the log, then runs
//   the core's engine tick (device events through the call state machine,
//   the channel tick, the message server). The engine's box notification
//   goes to OnBoardConnectionChanged, its call notification to
//   OnChannelCallActivity, and its start sound to Dalvero when no sound plays.
// - LoadLineProTable: the call-record database's line-property table.
// - ShownCallColumnHeaders: the shown call-list columns of the column set.
// - IsAlarmMailDue, SaveLastMailDate, SendAlarmMail: the core's alarm mail
//   (sent on its worker; EnginePoll hands its outcome to the log).
// - StartWebServer, StopWebServer: empty until the web server is wired in.
// - The rest call the libraries directly.
struct EngineHooks {
  // Start-up.
  std::function<void()> InitDevices;
  // msgsrv_init, the channel count and every channel's authorisation code.
  std::function<void()> SetUpMessageServer;
  std::function<void()> StartMessageServers;
  std::function<void()> StartWebServer;
  std::function<void(bool at_boot)> AutoDeleteHistory;

  // MainTimer.
  std::function<void()> EnginePoll;
  std::function<bool(int channel)> IsChannelInRecordTime;
  std::function<bool(int board)> IsBoardInTime;
  std::function<int()> PlayState;                        // 1 while a sound plays
  std::function<int(const std::string& path)> PlayFile;  // 0 started
  std::function<void()> Beep;                            // 1200 Hz for 50 ms

  // SecondTimer.
  std::function<std::optional<int>()> GetFreeRecordSpaceMB;  // empty: unknown
  // True while the disk-full cleaning is held back (a pass freed nothing).
  std::function<bool()> CleaningHeldBack;
  std::function<std::string()> SelectRecordDir;  // '' when none has room
  // Deletes the n oldest records; gives the records and files deleted.
  std::function<std::pair<int, int>(int n)> DeleteOldestRecords;
  std::function<std::optional<std::string>(int board)> BoardSerial;
  std::function<void()> LoadLineProTable;
  std::function<bool()> IsAlarmMailDue;
  std::function<void()> SaveLastMailDate;
  std::function<void()> SendAlarmMail;

  // The header texts of the shown call-list columns, in shown order.
  std::function<std::vector<std::string>()> ShownCallColumnHeaders;

  // msgsrv_set_authcode: a channel's new message-server code (line property dialog).
  std::function<int(int channel, const std::string& code)> SetAuthCode;

  // Stop.
  std::function<void()> StopWebServer;
  std::function<void()> StopAllRecordings;
  std::function<void()> ReleaseDevices;      // tq_release
  std::function<void()> StopMessageServers;  // listeners stopped, msgsrv_release
};

// The one place where the desktop meets the core: the core's state, the
// call-record database, the hooks (filled with what exists today; tests and
// later work replace them), and the core's upward notification for boxes.
// Lives as long as the program.
class EngineWiring {
 public:
  EngineWiring(core::CoreState& state, const platform::SecretBox& secrets);
  ~EngineWiring();
  EngineWiring(const EngineWiring&) = delete;
  EngineWiring& operator=(const EngineWiring&) = delete;

  core::CoreState& state;
  // The call-record database of [DB] (the embedded SQLite file by default).
  std::unique_ptr<core::CallLogDb> CallLog;
  EngineHooks hooks;
  core::EngineContext& Context() { return *context_; }
  // The live view's library calls.
  LiveDevice& Live();
  // Set by the main window: a box logged in or was lost.
  std::function<void(int board, bool connected)> OnBoardConnectionChanged;
  // Set by the live view: a monitored line went off hook (true) or its call
  // ended (false).
  std::function<void(int channel, bool started)> OnChannelCallActivity;

 private:
  void EnginePoll();

  std::unique_ptr<core::TavolinkDevice> device_;
  std::unique_ptr<core::CallLogDbStore> store_;
  std::unique_ptr<core::EngineContext> context_;
  std::unique_ptr<core::MendroLink> link_;
  std::unique_ptr<core::Engine> engine_;
  std::unique_ptr<core::DiskCleaningGate> cleaning_gate_;
  std::unique_ptr<core::ToneBeeper> beeper_;
  std::unique_ptr<LiveDevice> live_device_;
  std::unique_ptr<core::AlarmMail> alarm_mail_;
};

// The core's last step, in this order: running recordings stopped and filed,
// the exit line, settings and device enable flags saved, the device library
// released, the message server stopped and released. The web server must
// have stopped before.
void EngineShutdown(core::CoreState& state, const EngineHooks& hooks);

// Runs a hook when it is set.
template <class F, class... Args>
void CallHook(const F& hook, Args&&... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace kelvane::desktop
