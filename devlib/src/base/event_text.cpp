/*
 * Turns an event into one line of text in two styles: translate_event describes it in words,
 * translate_eventname writes the constant's name. Each first tries a group of codes whose line
 * needs just the channel and a fixed text, then a switch for codes with a layout of their own, and
 * ends in an "Undefined Event Code" line. Both write into the caller's buffer, bounded by kSize.
 * The tables are constant and no state is kept between calls, so calls on different buffers don't
 * affect each other.
 */
#include "base/event_text.h"

#include <cstdio>
#include <iterator>

namespace kelvane::tavolink {
namespace {

struct CodeName {
  int code;
  const char* name;
};

// event_name searches this from the top and returns the first match, so the order of the rows
// would matter just if two constants had the same value.
constexpr CodeName kNames[] = {
    {TQEV_RING, "TQEV_RING"},
    {TQEV_TIMEREXP, "TQEV_TIMEREXP"},
    {TQEV_VOXON, "TQEV_VOXON"},
    {TQEV_VOXOFF, "TQEV_VOXOFF"},
    {TQEV_DTMF, "TQEV_DTMF"},
    {TQEV_STATION_OFFHOOK, "TQEV_STATION_OFFHOOK"},
    {TQEV_STATION_ONHOOK, "TQEV_STATION_ONHOOK"},
    {TQEV_RING_OFF, "TQEV_RING_OFF"},
    {TQEV_DROP, "TQEV_DROP"},
    {TQEV_STATION_FLASH, "TQEV_STATION_FLASH"},
    {TQEV_OFFHOOK, "TQEV_OFFHOOK"},
    {TQEV_LINE_RESET, "TQEV_LINE_RESET"},
    {TQEV_RING_DISAPPEAR, "TQEV_RING_DISAPPEAR"},
    {TQEV_STREAM_ERROR, "TQEV_STREAM_ERROR"},
    {TQEV_DTMF_VERIFY, "TQEV_DTMF_VERIFY"},
    {TQEV_CID_VERIFY, "TQEV_CID_VERIFY"},
    {TQEV_POLARITY_REVERSE, "TQEV_POLARITY_REVERSE"},
    {TQEV_USERDEFINE, "TQEV_USERDEFINE"},
    {TQEV_MONITOR_OFFHOOK, "TQEV_MONITOR_OFFHOOK"},
    {TQEV_MONITOR_ONHOOK, "TQEV_MONITOR_ONHOOK"},
    {TQEV_MONITOR_RING, "TQEV_MONITOR_RING"},
    {TQEV_MONITOR_RING_OFF, "TQEV_MONITOR_RING_OFF"},
    {TQEV_MONITOR_ONLINE, "TQEV_MONITOR_ONLINE"},
    {TQEV_MONITOR_OFFLINE, "TQEV_MONITOR_OFFLINE"},
    {TQEV_MONITOR_FLASH, "TQEV_MONITOR_FLASH"},
    {TQEV_MONITOR_CID, "TQEV_MONITOR_CID"},
    {TQEV_MONITOR_RING_DISAPPEAR, "TQEV_MONITOR_RING_DISAPPEAR"},
    {TQEV_CHFLAG_ON, "TQEV_CHFLAG_ON"},
    {TQEV_CHFLAG_OFF, "TQEV_CHFLAG_OFF"},
    {TQEV_SYNCPARAM_RESP, "TQEV_SYNCPARAM_RESP"},
    {TQEV_MESSAGE_KEY, "TQEV_MESSAGE_KEY"},
    {TQEV_INTENTION_KEY, "TQEV_INTENTION_KEY"},
    {TQEV_INVALIDNUM_KEY, "TQEV_INVALIDNUM_KEY"},
    {TQEV_PLAYEND, "TQEV_PLAYEND"},
    {TQEV_RECORDEND, "TQEV_RECORDEND"},
    {TQEV_DIALEND, "TQEV_DIALEND"},
    {TQEV_CALLEND, "TQEV_CALLEND"},
    {TQEV_NEWDEVICE, "TQEV_NEWDEVICE"},
    {TQEV_DEVICEOUT, "TQEV_DEVICEOUT"},
    {TQEV_NETDEV_CONNECTED, "TQEV_NETDEV_CONNECTED"},
    {TQEV_NETDEV_DISCCONN, "TQEV_NETDEV_DISCCONN"},
    {TQEV_NETDEV_LOGINFAIL, "TQEV_NETDEV_LOGINFAIL"},
    {TQEV_NETDEV_CONNREQFAIL, "TQEV_NETDEV_CONNREQFAIL"},
    {TQEV_NETDEV_LOGOUT_FINISHED, "TQEV_NETDEV_LOGOUT_FINISHED"},
    {TQEV_TTSPLAY_START, "TQEV_TTSPLAY_START"},
    {TQEV_TTSPLAY_END, "TQEV_TTSPLAY_END"},
    {TQEV_SNEDSMS_RESP, "TQEV_SNEDSMS_RESP"},
    {TQEV_SENDSMS_END, "TQEV_SENDSMS_END"},
    {TQEV_SENDSMS_PROCEDURE, "TQEV_SENDSMS_PROCEDURE"},
    {TQEV_RECVSMS_INDICATOR, "TQEV_RECVSMS_INDICATOR"},
    {TQEV_READSMS_ACK, "TQEV_READSMS_ACK"},
    {TQEV_RECVSMS_INFO, "TQEV_RECVSMS_INFO"},
    {TQEV_DELSMS_ACK, "TQEV_DELSMS_ACK"},
    {TQEV_SIMCARD_NOT_INSERTED, "TQEV_SIMCARD_NOT_INSERTED"},
    {TQEV_SENDSMS_STATUS_REPORT, "TQEV_SENDSMS_STATUS_REPORT"},
    {TQEV_TTSPLAY_NOPLAY_ALERT, "TQEV_TTSPLAY_NOPLAY_ALERT"},
    {TQEV_ADD3RDPARTY_RESP, "TQEV_ADD3RDPARTY_RESP"},
    {TQEV_ADD3RDPARTY_END, "TQEV_ADD3RDPARTY_END"},
    {TQEV_ADD3RDPARTY_PROCEDURE, "TQEV_ADD3RDPARTY_PROCEDURE"},
    {TQEV_EDITCALLLOGNOTE, "TQEV_EDITCALLLOGNOTE"},
    {TQEV_DIAL_ACK, "TQEV_DIAL_ACK"},
    {TQEV_OFFERED, "TQEV_OFFERED"},
    {TQEV_CONNECTED, "TQEV_CONNECTED"},
    {TQEV_DISCONNECTED, "TQEV_DISCONNECTED"},
    {TQEV_DROPCALL, "TQEV_DROPCALL"},
    {TQEV_RELEASECALL, "TQEV_RELEASECALL"},
    {TQEV_UNAVAILABLE, "TQEV_UNAVAILABLE"},
    {TQEV_LOCALBLOCK, "TQEV_LOCALBLOCK"},
    {TQEV_REMOTEBLOCK, "TQEV_REMOTEBLOCK"},
    {TQEV_RESTART, "TQEV_RESTART"},
    {TQEV_ANSWERED, "TQEV_ANSWERED"},
    {TQEV_ALERTING, "TQEV_ALERTING"},
    {TQEV_CID, "TQEV_CID"},
    {TQEV_MOBILE_STATE17, "TQEV_MOBILE_STATE17"},
    {TQEV_MAKECALL, "TQEV_MAKECALL"},
};

// Indexed by the param of a TQEV_CALLEND event, so the position of each string is its meaning:
// inserting or moving one gives the results after it the wrong text. The leading space lets the
// translators append the string straight after the event text.
constexpr const char* kCallResults[] = {
    " (Connected)",
    " (No dial tone)",
    " (No ring back)",
    " (Busy)",
    " (No answer)",
    " (Disconnected)",
    " (Unallocated number)",
    " (Rejected)",
    " (Incomplete number)",
    " (No circuit available)",
    " (Requested circuit unavailable)",
    " (Remote block)",
    " (Timeout)",
    " (Fail for other results)",
    " (Normal clearing)",
};

const char* call_result_text(int result) {
  // The 15 entries accept results 0 to 14, so 3 gives " (Busy)" while -1 and 15 give the unknown
  // text. The cast keeps the comparison signed.
  if (result < 0 || result >= static_cast<int>(std::size(kCallResults))) {
    return " (Unknown result)";
  }
  return kCallResults[result];
}

// Plain "[%02d] <text>" lines of tq_translate_event.
const char* plain_event_text(int code) {
  switch (code) {
    case 0:
      return "Ring";
    case 3:
      return "Timer Expire";
    case 4:
      return "VoxOn";
    case 5:
      return "VoxOff";
    case 9:
      return "Station OFF Hook";
    case 10:
      return "Station ON Hook";
    case 11:
      return "Ring Off";
    case 12:
      return "Loop Drop";
    case 13:
      return "Station Hook FLASH";
    case 50:
      return "Trunk Monitor Offhook";
    case 51:
      return "Trunk Monitor Onhook";
    case 52:
      return "Trunk Monitor Ring";
    case 53:
      return "Trunk Monitor Ring Off";
    case 54:
      return "Trunk Monitor Online";
    case 55:
      return "Trunk Monitor Offline";
    case 56:
      return "Trunk Monitor Flash";
    case 57:
      return "Trunk Monitor Callerid Generate";
    case 58:
      return "Trunk Monitor Ring Disappear";
    case 100:
      return "Play End";
    case 101:
      return "Record End";
    case 102:
      return "Dial End";
    case 106:
      return "Device Out";
    case 200:
      return "Trunk Offered";
    case 201:
      return "Trunk Connected";
    case 202:
      return "Trunk Disconnected";
    case 203:
      return "Trunk Dropcall";
    case 204:
      return "Trunk Release Compleated";
    case 205:
      return "Trunk Unaviable";
    case 206:
      return "Trunk Local Block";
    case 207:
      return "Trunk Remote Block";
    case 208:
      return "Trunk Restartd";
    case 209:
      return "Trunk Answered";
    case 212:
      return "CID Got";
    default:
      // Not an error: nullptr tells translate_event that the code has no plain line and must go
      // through its switch.
      return nullptr;
  }
}

// Codes that tq_translate_eventname writes as "[%02d] <name>".
bool has_plain_name_line(int code) {
  // Covers each code that plain_event_text knows plus others, such as 23, 107 and 211, so the two
  // translators can take different routes for the same event. A code listed here must also have a
  // row in kNames, because translate_eventname prints the result of event_name directly.
  switch (code) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 23:
    case 25:
    case 29:
    case 100:
    case 101:
    case 102:
    case 106:
    case 107:
    case 108:
    case 110:
    case 111:
    case 211:
    case 212:
    case 214:
      return true;
    default:
      // Both ends of each range count: 50 and 58 are in, 59 is not.
      return (code >= 50 && code <= 58) || (code >= 113 && code <= 126) ||
             (code >= 200 && code <= 209);
  }
}

// Upper bound for each snprintf here, terminating zero included. A longer line is cut, and the
// caller's buffer must have room for this many bytes.
constexpr std::size_t kSize = TQ_EVENT_TEXT_SIZE;

}  // namespace

const char* event_name(int code) {
  // The name returned is a string literal, so it stays valid and must not be freed. A code with no
  // row gives nullptr.
  for (const CodeName& entry : kNames) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

void translate_event(const tq_event& e, char* out) {
  const int ch = e.channel;
  // Tested before the switch, so a code with plain text never reaches the cases below. Code 100 on
  // channel 7 gives "[07] Play End"; %02d pads to two digits but doesn't cut, so channel 120
  // prints as "[120]".
  if (const char* text = plain_event_text(e.code)) {
    std::snprintf(out, kSize, "[%02d] %s", ch, text);
    return;
  }
  switch (e.code) {
    case TQEV_DTMF:
      // Just the low byte of param is used as the character, so 0x35 prints as 5.
      std::snprintf(out, kSize, "[%02d] DTMF Digit: %c", ch, static_cast<char>(e.param & 0xFF));
      return;
    case TQEV_STREAM_ERROR:
      // The printed board number is param plus one, so param 0 gives "Board1". The channel isn't
      // shown.
      std::snprintf(out, kSize, "Board%d Stream Error", e.param + 1);
      return;
    case TQEV_CALLEND:
      // The result text brings its own space and brackets: param 3 on channel 7 gives "[07] Call
      // End (Busy)".
      std::snprintf(out, kSize, "[%02d] Call End%s", ch, call_result_text(e.param));
      return;
    case TQEV_NEWDEVICE:
      std::snprintf(out, kSize, "New Device");
      return;
    case TQEV_NETDEV_CONNECTED:
      std::snprintf(out, kSize, "Net dev [%02d] Connected", ch);
      return;
    case TQEV_NETDEV_DISCCONN:
      std::snprintf(out, kSize, "Net dev [%02d] Discconn", ch);
      return;
    case TQEV_NETDEV_LOGINFAIL:
      std::snprintf(out, kSize, "Net dev [%02d] Login fail (cause %d)", ch, e.param);
      return;
    case TQEV_DIAL_ACK:
      std::snprintf(out, kSize, "[%02d] Dial Ack (%d)", ch, e.param);
      return;
    default:
      // A row in kNames isn't enough to avoid this line, since this function doesn't consult that
      // table. The raw code is printed so that the event can still be identified.
      std::snprintf(out, kSize, "[%02d] Undefined Event Code: %d", ch, e.code);
      return;
  }
}

void translate_eventname(const tq_event& e, char* out) {
  const int ch = e.channel;
  // Decided before the switch, so a code whose line must show param has to stay out of
  // has_plain_name_line, or its param would be lost from the text.
  if (has_plain_name_line(e.code)) {
    std::snprintf(out, kSize, "[%02d] %s", ch, event_name(e.code));
    return;
  }
  switch (e.code) {
    case TQEV_DTMF:
      std::snprintf(out, kSize, "[%02d] TQEV_DTMF: %c", ch, static_cast<char>(e.param & 0xFF));
      return;
    case TQEV_STREAM_ERROR:
      // Board numbers start from 1 here too, which keeps both styles in step for the same event.
      std::snprintf(out, kSize, "Board%d TQEV_STREAM_ERROR", e.param + 1);
      return;
    case TQEV_CALLEND:
      std::snprintf(out, kSize, "[%02d] TQEV_CALLEND%s", ch, call_result_text(e.param));
      return;
    case TQEV_NEWDEVICE:
      std::snprintf(out, kSize, "TQEV_NEWDEVICE");
      return;
    case TQEV_NETDEV_LOGINFAIL:
      std::snprintf(out, kSize, "[%02d] TQEV_NETDEV_LOGINFAIL (cause %d)", ch, e.param);
      return;
    case TQEV_TTSPLAY_START:
      std::snprintf(out, kSize, "[%02d] TQEV_TTSPLAY_START (r=%d)", ch, e.param);
      return;
    case TQEV_DIAL_ACK:
      std::snprintf(out, kSize, "[%02d] TQEV_DIAL_ACK (%d)", ch, e.param);
      return;
    default:
      // Reached by a code that is neither in the plain list nor a case above, even when event_name
      // knows it.
      std::snprintf(out, kSize, "[%02d] Undefined Event Code: %d", ch, e.code);
      return;
  }
}

}  // namespace kelvane::tavolink
