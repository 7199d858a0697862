#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/devices/device.h"
#include "core/model/channel_table.h"

namespace kelvane::core {

class CoreState;
struct EngineContext;

// The upward notifications that event handlers raise; empty ones are skipped.
struct EngineNotifications {
  const std::function<void(int board, bool connected)>& board_changed;
  const std::function<void(int channel, bool started)>& call_activity;
  const std::function<void(const std::filesystem::path&)>& play_start_sound;
};

// An event that was passed over counts towards the pump's budget of a pass;
// handled ones do not.
enum class EventOutcome { kHandled, kIgnored };

// One event of a recording channel (the pump has checked the channel). Codes
// the state machine does not know are dropped as handled.
EventOutcome HandleChannelEvent(EngineContext& ctx, const EngineNotifications& notify,
                                const DeviceEvent& event);
// A dialled key (its character code): dialled digits, forbidden numbers and
// the start and stop keys.
EventOutcome HandleDtmf(EngineContext& ctx, int c, int key);
// On hook, offline, call end, disconnected, release: the end of a call.
void HandleCallEnd(EngineContext& ctx, const EngineNotifications& notify, const DeviceEvent& event);
// Log-in, loss, log-out, log-in failure and connection requests of boxes
// (the pump has checked the box index).
void HandleBoardEvent(EngineContext& ctx, const EngineNotifications& notify,
                      const DeviceEvent& event);

// Helpers shared by the handlers.
void LogText(CoreState& state, TextId id, std::initializer_list<FormatArg> args, int level);
// Gives the channel a session ID when its call has none (caller holds the lock).
void OpenSession(CoreState& state, AChanInfo& row, DateTime now);
// Sends the channel's session ID to its box when that is configured.
void SendSession(EngineContext& ctx, int c);

}  // namespace kelvane::core
