#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "app_timers.h"
#include "box_commands.h"
#include "command_rings.h"
#include "command_sender.h"
#include "event_queue.h"
#include "lib_logger.h"
#include "listen_table.h"
#include "mic_talk.h"
#include "param_store.h"
#include "pc_monitor.h"
#include "recording_engine.h"
#include "stream_users.h"
#include "tables.h"
#include "tavo_config.h"
#include "tavolink.h"
#include "vox.h"

namespace kelvane::tavolink {

class BoxLink;

// Run states of the library.
enum RunState : int { kRunStopped = 0, kRunRunning = 2, kRunStopping = 4 };

// The library instance: tables, configuration, queues, logger and threads,
// started by init() and taken down by release(). The exports use the one
// global_instance(); tests may build their own.
class Instance {
 public:
  static constexpr int kMaxPathChars = 259;
  static constexpr int kUnloadWaitMs = 500;
  static constexpr int kUnloadRecordWaitMs = 200;

  Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance();

  // The frame's exports.
  int set_cfgfile(const char* path);
  int init(int reserved, int app_code);
  int release();
  int board_num() const;
  int channel_num() const;
  int open(int index);
  int close(int index);
  int channel_type(int handle, int* type) const;
  int channel_index(int handle) const;
  // The event exports.
  int get_event(tq_event* event);
  int put_event(const tq_event* event);

  // The library destructor's safety net: releases a library still started,
  // with every wait for a thread bounded.
  void unload();

  // -1 when the index is out of range or the channel is not open, else 0.
  int check_channel(int handle) const;
  int post_event(int code, int channel, int param, int param2);
  static int app_mode_for(int app_code);

  bool initialised() const { return initialised_.load(); }
  int run_state() const { return run_state_.load(); }
  int app_mode() const { return app_mode_.load(); }
  bool unloading() const { return unloading_.load(); }
  // 500 ms while unloading, else no bound.
  int thread_wait_ms() const { return unloading() ? kUnloadWaitMs : -1; }

  const std::filesystem::path& library_folder() const { return library_folder_; }
  std::filesystem::path config_path() const;
  const TavoConfig& config() const { return config_; }
  lib_logger& logger() { return logger_; }
  EventQueue& events() { return events_; }
  Tables& tables() { return *tables_; }
  CommandRings& command_rings() { return *rings_; }
  CommandSender& command_sender() { return sender_; }
  BoxCommands& box_commands() { return commands_; }
  BoxLink& link() { return *link_; }
  RecordingEngine& recording() { return recording_; }
  AppTimers& timers() { return timers_; }
  VoxTable& vox() { return vox_; }
  ParamStore& params() { return params_; }
  ListenTable& listen_table() { return listen_; }
  PcMonitor& pc_monitor() { return monitor_; }
  MicTalk& mic_talk() { return mic_; }

  // Tests: the key of protected passwords instead of the per-user key.
  void set_secret_key_file(std::filesystem::path key_file);

 private:
  std::atomic<bool> initialised_{false};
  std::atomic<int> run_state_{kRunStopped};
  std::atomic<bool> unloading_{false};
  std::atomic<int> app_mode_{6};

  mutable std::mutex path_lock_;
  std::string cfg_path_;
  std::filesystem::path library_folder_;
  std::optional<std::filesystem::path> secret_key_file_;
  TavoConfig config_;

  lib_logger logger_;
  EventQueue events_;
  std::unique_ptr<Tables> tables_;
  std::unique_ptr<CommandRings> rings_;
  CommandSender sender_;
  BoxCommands commands_;
  // The instance's own: the process-wide clock may be gone while the
  // unload hook still stops the threads that read it.
  platform::SystemClock clock_;
  RecordingEngine recording_;
  std::unique_ptr<BoxLink> link_;
  AppTimers timers_;
  VoxTable vox_;
  ParamStore params_;
  ListenTable listen_;
  PcMonitor monitor_;
  MicTalk mic_;
  MediaStreamUsers stream_users_;
};

// The process's library instance. It is never destroyed: the library
// destructor may still need it after static objects are gone.
Instance& global_instance();

// The folder of the file that holds this code (the shared library, or the
// program that links the static library).
std::filesystem::path own_folder();

}  // namespace kelvane::tavolink
