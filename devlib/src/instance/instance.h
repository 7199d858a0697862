#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/channel_gate.h"
#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/library_state.h"
#include "base/tables.h"
#include "base/tavo_config.h"
#include "commands/box_commands.h"
#include "commands/command_rings.h"
#include "commands/command_sender.h"
#include "control/call_control.h"
#include "control/caller_id_reads.h"
#include "control/channel_params.h"
#include "control/device_info.h"
#include "instance/link_fanout.h"
#include "instance/stream_users.h"
#include "listen/listen_table.h"
#include "listen/mic_talk.h"
#include "listen/pc_monitor.h"
#include "playback/play_engine.h"
#include "recording/recording_engine.h"
#include "sms/sms_service.h"
#include "tavolink.h"
#include "timers/app_timers.h"
#include "voice/vox.h"
#include "webmon/webmon_service.h"

namespace kelvane::tavolink {

class BoxLink;

// The library instance: tables, configuration, queues, logger and threads,
// started by init() and taken down by release(). It makes every part and
// hands each the pieces it works with. The exports use the one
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

  bool initialised() const { return state_.initialised.load(); }
  int run_state() const { return state_.run_state.load(); }
  int app_mode() const { return state_.app_mode.load(); }
  bool unloading() const { return state_.unloading.load(); }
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
  ListenTable& listen_table() { return listen_; }
  PcMonitor& pc_monitor() { return monitor_; }
  MicTalk& mic_talk() { return mic_; }
  PlayEngine& play() { return play_; }
  WebMonitor& webmon() { return webmon_; }
  SmsService& sms() { return sms_; }
  CallControl& call_control() { return calls_; }
  CallerIdReads& caller_id_reads() { return caller_ids_; }
  ChannelParams& channel_params() { return params_; }
  DeviceInfo& device_info() { return device_info_; }

  // Tests: the key of protected passwords instead of the per-user key.
  void set_secret_key_file(std::filesystem::path key_file);

 private:
  LibraryState state_;

  mutable std::mutex path_lock_;
  std::string cfg_path_;
  std::filesystem::path library_folder_;
  std::optional<std::filesystem::path> secret_key_file_;
  TavoConfig config_;

  lib_logger logger_;
  EventQueue events_;
  std::unique_ptr<Tables> tables_;
  ChannelGate gate_;
  std::unique_ptr<CommandRings> rings_;
  CommandSender sender_;
  BoxCommands commands_;
  // The instance's own: the process-wide clock may be gone while the
  // unload hook still stops the threads that read it.
  platform::SystemClock clock_;
  RecordingEngine recording_;
  // What the link receives goes through it to the media parts declared below.
  LinkFanout fanout_;
  std::unique_ptr<BoxLink> link_;
  AppTimers timers_;
  VoxTable vox_;
  ListenTable listen_;
  PcMonitor monitor_;
  MicTalk mic_;
  PlayEngine play_;
  WebMonitor webmon_;
  SmsService sms_;
  MediaStreamUsers stream_users_;
  // Declared after the link, which it reads the caller IDs of.
  CallerIdReads caller_ids_;
  CallControl calls_;
  ChannelParams params_;
  DeviceInfo device_info_;
};

// The process's library instance. It is never destroyed: the library
// destructor may still need it after static objects are gone.
Instance& global_instance();
// The instance if a call has made it already, else null: a library that is
// unloaded unused has nothing to stop.
Instance* existing_instance();

// The folder of the file that holds this code (the shared library, or the
// program that links the static library).
std::filesystem::path own_folder();

}  // namespace kelvane::tavolink
