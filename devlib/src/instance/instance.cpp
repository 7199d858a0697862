#include "instance/instance.h"

#include <atomic>

#include <dlfcn.h>

#include "base/text_cut.h"
#include "link/box_link.h"
#include "platform/audio.h"
#include "platform/clock.h"

namespace kelvane::tavolink {

Instance::Instance()
    : events_(logger_),
      tables_(std::make_unique<Tables>()),
      gate_(state_, *tables_),
      rings_(std::make_unique<CommandRings>(logger_)),
      sender_(*rings_, *tables_, logger_),
      commands_(*tables_, *rings_, sender_),
      recording_(*tables_, commands_, events_, logger_, clock_),
      fanout_(recording_, play_, monitor_, webmon_, sms_),
      link_(std::make_unique<BoxLink>(LinkParts{*tables_, config_, state_, logger_, events_,
                                                *rings_, sender_, commands_, fanout_})),
      timers_(events_, logger_, clock_),
      monitor_(commands_, logger_, [] { return platform::default_audio_backend(); }),
      mic_(*tables_, commands_, sender_, logger_, [] { return platform::default_audio_backend(); }),
      play_(gate_, *tables_, commands_, sender_, events_, logger_),
      webmon_(config_, *tables_, commands_, recording_, logger_),
      sms_(gate_, *tables_, commands_, events_, logger_),
      stream_users_(monitor_, webmon_),
      caller_ids_(gate_, *tables_, *link_),
      calls_(gate_, *tables_, commands_, listen_, logger_),
      params_(state_, *tables_, commands_, recording_, sms_),
      device_info_(state_, gate_, *tables_) {
  // A channel's stream stops only when neither a recording nor listening
  // takes its voice.
  recording_.set_stream_users(&stream_users_);
  monitor_.set_other_stream_users([this](int channel) { return recording_.is_recording(channel); });
  tables_->reset();
}

Instance::~Instance() {
  release();
}

int Instance::app_mode_for(int app_code) {
  switch (app_code) {
    case 1001:
      return 1;
    case 1002:
      return 2;
    case 1005:
      return 5;
    case 1008:
      return 8;
    case 1009:
      return 9;
    case 1011:
      return 11;
    default:
      return 6;
  }
}

int Instance::set_cfgfile(const char* path) {
  if (path == nullptr) return -1;
  const std::string_view text(path);
  // A longer path is refused rather than cut into another path.
  if (cut_chars(text, kMaxPathChars).size() != text.size()) return -1;
  std::lock_guard guard(path_lock_);
  cfg_path_.assign(text);
  return 0;
}

std::filesystem::path Instance::config_path() const {
  std::lock_guard guard(path_lock_);
  if (!cfg_path_.empty()) return cfg_path_;
  return library_folder_ / "tavo.ini";
}

void Instance::set_secret_key_file(std::filesystem::path key_file) {
  secret_key_file_ = std::move(key_file);
}

int Instance::init(int /*reserved*/, int app_code) {
  if (state_.initialised) return 0;
  if (!events_.create()) return -1;
  state_.initialised = true;
  state_.unloading = false;
  state_.app_mode = app_mode_for(app_code);

  tables_->reset();
  rings_->clear();
  library_folder_ = own_folder();

  // A level set by an earlier start must not outlive its file.
  logger_.configure({}, kLogOff);
  config_ = load_config(config_path(), logger_, LoadOptions{secret_key_file_});
  tables_->build(config_);
  tables_->create_take_voice_fifos();
  vox_.configure(config_);
  timers_.set_event_log(config_.event_log);
  timers_.start_scanner();
  listen_.create(tables_->channel_count);
  monitor_.prepare();
  // Numbered before any link thread runs, so that nothing the boxes report
  // early meets an unnumbered channel.
  tables_->number_channels();
  // Before the link: voice may arrive as soon as a box logs in, and the
  // open-file limit must be raised before the sockets are opened. Without
  // memory for it, recordings are refused and the library runs on.
  recording_.start(tables_->channel_count, config_.prerecord_ms);
  play_.start(tables_->channel_count);
  // The web monitor starts only when the host asks; its listeners keep
  // their channels' streams on.
  webmon_.reset();
  sms_.reset();

  link_->prepare();
  const int link = link_->start();
  if (link == -2) return -2;
  // No usable address yet: the watcher starts the link once there is one.
  if (link == -1) link_->start_watcher();

  logger_.write(kLogInfo,
                "------------------------------ Init network device "
                "-------------------------------");
  if (tables_->channel_count == 0) return -3;
  state_.run_state = kRunRunning;
  return 0;
}

int Instance::release() {
  if (!state_.initialised) return 0;
  state_.run_state = kRunStopping;
  const int wait_ms = thread_wait_ms();

  // Every recording closes its file first (200 ms in all while unloading).
  recording_.stop(unloading() ? kUnloadRecordWaitMs : -1);
  play_.request_stop_all();

  // Every thread that posts events or touches the FIFOs stops before they go.
  link_->stop(wait_ms);
  // After the link, whose receivers relay voice through its socket; before
  // the command rings are cleared, which its listen requests fill.
  webmon_.stop(wait_ms);
  sender_.stop(wait_ms);
  sender_.set_transport(nullptr);
  rings_->clear();
  mic_.shutdown();
  monitor_.shutdown();
  play_.stop(wait_ms);

  // The timer scanner posts events too.
  timers_.stop_scanner(wait_ms);
  events_.destroy();
  tables_->free_take_voice_fifos();
  // Handles of the host's timers are stale from here on.
  timers_.clear();
  listen_.destroy();

  tables_->channel_count = 0;
  tables_->board_count = 0;
  state_.run_state = kRunStopped;
  state_.initialised = false;
  return 0;
}

void Instance::unload() {
  if (!state_.initialised) return;
  state_.unloading = true;
  release();
}

int Instance::board_num() const {
  if (!state_.initialised) return -1;
  return tables_->board_count;
}

int Instance::channel_num() const {
  if (!state_.initialised) return -1;
  if (state_.run_state != kRunRunning) return 0;
  return tables_->channel_count;
}

int Instance::open(int index) {
  if (!state_.initialised || index < 0 || index >= tables_->channel_count) return -1;
  tables_->channels[index].open = 1;
  return index;
}

int Instance::close(int index) {
  if (!state_.initialised || index < 0 || index >= tables_->channel_count) return -1;
  tables_->channels[index].open = 0;
  return 0;
}

int Instance::check_channel(int handle) const {
  return gate_.check(handle);
}

int Instance::channel_type(int handle, int* type) const {
  if (type == nullptr || check_channel(handle) != 0) return -1;
  *type = tables_->channels[handle].type;
  return 0;
}

int Instance::channel_index(int handle) const {
  if (check_channel(handle) != 0) return -1;
  return tables_->channels[handle].index_in_board;
}

int Instance::get_event(tq_event* event) {
  if (event == nullptr) return -1;
  return events_.take(*event);
}

int Instance::put_event(const tq_event* event) {
  if (event == nullptr || check_channel(event->channel) != 0) return -1;
  return events_.put(*event) == 0 ? 0 : -1;
}

int Instance::post_event(int code, int channel, int param, int param2) {
  return events_.post_event(tq_event{code, channel, param, param2});
}

namespace {
std::atomic<Instance*> made_instance{nullptr};
}  // namespace

Instance& global_instance() {
  // Deliberately leaked: see the header.
  static Instance* const instance = [] {
    auto* made = new Instance();
    made_instance.store(made, std::memory_order_release);
    return made;
  }();
  return *instance;
}

Instance* existing_instance() {
  return made_instance.load(std::memory_order_acquire);
}

std::filesystem::path own_folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&own_folder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) file = info.dli_fname;
  return file.parent_path();
}

}  // namespace kelvane::tavolink
