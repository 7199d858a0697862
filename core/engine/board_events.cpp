/*
 * Reacts to boxes that log in, drop out or fail to connect. HandleBoardEvent picks a helper by
 * event code. A login copies the box's details into the board table, then logs, notifies and marks
 * the box's channels connected; a loss runs those last three steps with the opposite state.
 * Failures are just logged.
 */
#include <string>

#include "core/devices/device_event_codes.h"
#include "core/engine/call_state_machine.h"
#include "core/engine/device_startup.h"
#include "core/engine/engine_context.h"
#include "core/state/core_state.h"

namespace kelvane::core {
namespace {

// Causes of a failed log-in.
constexpr int kCauseUserNotExist = 2;
constexpr int kCausePasswordError = 3;
constexpr int kCauseConnectionsFull = 4;
constexpr int kCauseTimeOut = 5;

// The box's name as " [comment] " for log lines, '' without a comment.
std::string CommentPart(CoreState& state, int b) {
  const auto board = state.CopyBoard(b);
  if (!board || board->Comment.empty()) return {};
  return FormatText(" [%s] ", {board->Comment});
}

void BoxLoggedIn(EngineContext& ctx, const EngineNotifications& notify, int b) {
  // The device is asked before UpdateBoard, so the row change itself makes no device call. A value
  // the box doesn't give is stored as an empty text or 0 channels, replacing what the row held.
  CoreState& state = ctx.state;
  const std::string name = ctx.device.board_text(b, kBoardParamName).value_or("");
  const int channels = ctx.device.board_int(b, kBoardParamChanCount).value_or(0);
  const std::string serial = ctx.device.board_serial(b).value_or("");
  state.UpdateBoard(b, [&](ABoardInfo& row) {
    row.Name = name;
    row.ChanCount = channels;
    row.Serial = serial;
  });
  // Boards count from 0 in the code and from 1 in the log, so board 0 appears as box 1.
  LogText(state, TextId::LogLoginSucc, {std::int64_t{b + 1}, CommentPart(state, b), name},
          kLogAlert);
  if (notify.board_changed) notify.board_changed(b, true);
  SetBoardChannelsConnected(state, b, true);
  if (state.SystemSettings.get()->CommonInfo.ForbidDevWebOnConn)
    ctx.device.set_board_param(b, kBoardParamWebEnable, 0);
}

void BoxLost(EngineContext& ctx, const EngineNotifications& notify, int b, TextId text) {
  CoreState& state = ctx.state;
  LogText(state, text, {std::int64_t{b + 1}, CommentPart(state, b)}, kLogWarning);
  if (notify.board_changed) notify.board_changed(b, false);
  SetBoardChannelsConnected(state, b, false);
}

// An unlisted cause leaves the cause text empty, but the failure is still logged.
void LoginFailed(EngineContext& ctx, int b, int cause) {
  CoreState& state = ctx.state;
  const auto texts = state.Texts.get();
  std::string cause_text;
  switch (cause) {
    case kCauseUserNotExist:
      cause_text = (*texts)[TextId::CauseUserNotExist];
      break;
    case kCausePasswordError:
      cause_text = (*texts)[TextId::CausePasswordError];
      break;
    // This text has places for the address and port of the present holder, so they are fetched
    // from the device first.
    case kCauseConnectionsFull: {
      const std::string holder = ctx.device.board_text(b, kBoardParamHolderAddress).value_or("");
      const int port = ctx.device.board_int(b, kBoardParamHolderPort).value_or(0);
      cause_text = FormatText((*texts)[TextId::CauseConnFull], {holder, std::int64_t{port}});
      break;
    }
    case kCauseTimeOut:
      cause_text = (*texts)[TextId::CauseTimeOut];
      break;
    default:
      break;
  }
  // The name comes from the table row, where an earlier login may have put it, and is empty when
  // there is no such row.
  const auto board = state.CopyBoard(b);
  const std::string name = board ? board->Name : std::string();
  LogText(state, TextId::LogLoginFail,
          {std::int64_t{b + 1}, CommentPart(state, b), name, cause_text}, kLogWarning);
}

void UnknownBoxRequest(EngineContext& ctx, int param) {
  // Just the parameter -1 is logged here; other values of this event pass without a trace.
  if (param != -1) return;
  const auto request = ctx.device.connection_request();
  if (!request) return;
  LogText(ctx.state, TextId::LogRcvConnReqFail,
          {request->serial, request->address, std::int64_t{request->port}}, kLogInformation);
}

}  // namespace

void HandleBoardEvent(EngineContext& ctx, const EngineNotifications& notify,
                      const DeviceEvent& event) {
  // For board events the channel field carries the board index.
  const int b = event.channel;
  switch (event.code) {
    case kEvBoxConnected:
      if (ctx.state.BoardTable.in_range(b)) BoxLoggedIn(ctx, notify, b);
      break;
    case kEvBoxDisconnected:
      BoxLost(ctx, notify, b, TextId::LogDevDisconnected);
      break;
    case kEvBoxLogoutFinished:
      BoxLost(ctx, notify, b, TextId::LogDevLogoutFinished);
      break;
    case kEvBoxLoginFailed:
      LoginFailed(ctx, b, event.param);
      break;
    case kEvBoxConnRequestFailed:
      UnknownBoxRequest(ctx, event.param);
      break;
    default:
      break;
  }
}

}  // namespace kelvane::core
