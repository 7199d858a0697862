/*
 * Numbers that tell the device library's events apart for the call state machine, with one test,
 * IsBoxEvent, that decides how an event's index has to be read. The codes run from 0 to 214 with
 * gaps, so they suit comparisons and switch cases, not a densely filled table. As inline constexpr
 * values they can serve as case labels in several sources that share one definition.
 */
#pragma once

namespace kelvane::core {

// Codes of the device library's events that the call state machine handles.
inline constexpr int kEvRing = 0;
inline constexpr int kEvVoxOn = 4;
inline constexpr int kEvVoxOff = 5;
inline constexpr int kEvDtmf = 8;
inline constexpr int kEvDtmfVerify = 27;
inline constexpr int kEvCidVerify = 28;
inline constexpr int kEvPolarityReverse = 29;
inline constexpr int kEvUserDefine = 30;
inline constexpr int kEvMonitorOffHook = 50;
inline constexpr int kEvMonitorOnHook = 51;
inline constexpr int kEvMonitorRing = 52;
inline constexpr int kEvMonitorOffline = 55;
inline constexpr int kEvMonitorCid = 57;
inline constexpr int kEvChanFlagOn = 85;
inline constexpr int kEvChanFlagOff = 86;
inline constexpr int kEvSyncParamResp = 87;
inline constexpr int kEvMessageKey = 88;
inline constexpr int kEvIntentionKey = 89;
inline constexpr int kEvInvalidNumberKey = 90;
inline constexpr int kEvCallEnd = 104;
inline constexpr int kEvBoxConnected = 107;
inline constexpr int kEvBoxDisconnected = 108;
inline constexpr int kEvBoxLoginFailed = 109;
inline constexpr int kEvBoxConnRequestFailed = 110;
inline constexpr int kEvBoxLogoutFinished = 111;
inline constexpr int kEvEditCallNote = 127;
inline constexpr int kEvConnected = 201;
inline constexpr int kEvDisconnected = 202;
inline constexpr int kEvReleaseCall = 204;
inline constexpr int kEvCid = 212;
inline constexpr int kEvMakeCall = 214;

// Box events carry a box index where other events carry a channel.
inline constexpr bool IsBoxEvent(int code) {
  // Both ends count: 107 and 111 are box events, 104 and 127 are not. A box code added outside
  // this range needs the test widened.
  return code >= kEvBoxConnected && code <= kEvBoxLogoutFinished;
}

}  // namespace kelvane::core
