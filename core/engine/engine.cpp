/*
 * Runs the engine's tick on one thread: it drains the device events, applies the timed channel
 * rules and then polls the message server. Pump sorts each event into box or channel events, drops
 * those of unknown boxes and unsuitable channels, and hands the rest to the call state machine.
 * EnginePoll and PumpDeviceEvents share the running flag, so a notification that calls back into
 * either returns without a nested pass.
 */
#include "core/engine/engine.h"

#include "core/devices/device.h"
#include "core/devices/device_event_codes.h"
#include "core/engine/call_state_machine.h"
#include "core/engine/channel_tick.h"
#include "core/engine/engine_context.h"
#include "core/engine/engine_recording_control.h"
#include "core/engine/remote_control.h"
#include "core/state/core_state.h"

namespace kelvane::core {
namespace {

// A pass stops after this many events that were passed over.
constexpr int kIgnoredPerPass = 20;

// Clears the running flag however the pass ends.
class RunningFlag {
 public:
  // Not copyable, since a copy's destructor would clear the flag while the pass still runs.
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& flag_;
};

// The line state that an event of a channel that is not open reports.
void NoteLineStateOfClosedChannel(AChanInfo& row, int code) {
  if (code == kEvMonitorOnHook) row.LineState = line_state::kOnHook;
  if (code == kEvMonitorOffHook) row.LineState = line_state::kOffHook;
  if (code == kEvMonitorOffline) row.LineState = line_state::kOffline;
}

}  // namespace

// The remote control is given *recording_, so recording_ must stay declared before remote_ in the
// class.
Engine::Engine(EngineContext& ctx, MessageServerLink& link)
    : ctx_(ctx),
      recording_(std::make_unique<EngineRecordingControl>(ctx)),
      ticker_(std::make_unique<ChannelTicker>(ctx)),
      remote_(std::make_unique<RemoteControl>(ctx.state, link, *recording_, ctx.clock)) {}

// Defined here because the header only declares the types its unique_ptr members own.
Engine::~Engine() = default;

void Engine::EnginePoll() {
  if (running_) return;
  RunningFlag running(running_);
  Pump();
  ticker_->Tick();
  remote_->PollMessageServer();
}

void Engine::PumpDeviceEvents() {
  if (running_) return;
  RunningFlag running(running_);
  Pump();
}

void Engine::Pump() {
  CoreState& state = ctx_.state;
  const EngineNotifications notify{OnBoardConnectionChanged, OnChannelCallActivity, PlayStartSound};
  int ignored = 0;
  // Only passed-over events count towards the limit; handled ones let the pass go on until the
  // queue is empty.
  while (ignored < kIgnoredPerPass) {
    const auto event = ctx_.device.next_event();
    if (!event) break;

    if (IsBoxEvent(event->code)) {
      // The channel field holds a box index here. A connection request names
      // no configured box.
      if (event->code != kEvBoxConnRequestFailed && !state.BoardTable.in_range(event->channel)) {
        ++ignored;
        continue;
      }
      HandleBoardEvent(ctx_, notify, *event);
      continue;
    }

    bool passed_over = false;
    bool go_on = true;
    const bool in_range = state.UpdateChannel(event->channel, [&](AChanInfo& row) {
      if (!row.Opened) {
        passed_over = true;
        NoteLineStateOfClosedChannel(row, event->code);
        // On-hook and offline events of a channel that is not open still reach the state machine;
        // its other events end here.
        go_on = event->code == kEvMonitorOnHook || event->code == kEvMonitorOffline;
      }
      if (row.ChanType != kChanTypeRecording && row.ChanType != kChanTypeMobile) {
        passed_over = true;
        go_on = false;
      }
    });
    // An event for a channel outside the table counts as passed over too.
    if (!in_range || passed_over) ++ignored;
    if (!in_range || !go_on) continue;
    if (HandleChannelEvent(ctx_, notify, *event) == EventOutcome::kIgnored) ++ignored;
  }
}

}  // namespace kelvane::core
