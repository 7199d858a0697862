/*
 * Settles the caller's number for a channel and whether the forbidden list applies to it.
 * ProcessCallerID works on a copy of the channel, asks the device for a number or falls back on
 * collected DTMF digits, and then writes the result to the row. A nonzero CallerIDKind in that row
 * marks the work as done, so later calls return at once. IsForbiddenNumber takes its own copy of
 * the channel, which is why the number has to be stored before the test.
 */
#include "core/engine/caller_id.h"

#include <mutex>

#include "core/config/text_format.h"
#include "core/config/time_span.h"
#include "core/devices/device.h"
#include "core/engine/engine_context.h"
#include "core/state/core_state.h"
#include "platform/clock.h"

namespace kelvane::core {
namespace {

// A DTMF caller ID sent before the first ring is complete after this.
constexpr long long kPreRingDtmfSeconds = 3;
// Entries shorter than this match the beginning of a number, others its end.
constexpr std::size_t kForbiddenPrefixLength = 7;

// The entry "0123" matches "01234567" by its beginning, while the seven-character "1234567"
// matches "001234567" by its end. A number shorter than the entry can't match.
bool Matches(std::string_view entry, std::string_view number) {
  if (entry.size() > number.size()) return false;
  return entry.size() < kForbiddenPrefixLength ? number.starts_with(entry)
                                               : number.ends_with(entry);
}

}  // namespace

std::string CleanCallerNumber(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '*' && c != '#' && (c < 'A' || c > 'D')) out += c;
  return out;
}

void ProcessCallerID(EngineContext& ctx, int c, int kind) {
  CoreState& state = ctx.state;
  const auto ch = state.CopyChannel(c);
  if (!ch || ch->CallerIDKind != 0) return;
  const DateTime now = ctx.clock.now();
  std::string caller = ch->CallerID;
  int caller_kind = 0;
  // A number already in the row is kept: caller_kind stays 0, so the update below doesn't
  // overwrite it, but the forbidden test still runs.
  if (caller.empty()) {
    const auto read = ctx.device.caller_id(ch->DevHandle);
    const std::string number = read ? CleanCallerNumber(*read) : std::string();
    if (!number.empty()) {
      caller = number;
      caller_kind = kind == 2 ? 2 : 1;
    } else if (!ch->PreRingDtmf.empty() &&
               (ch->LineState == line_state::kOffHook ||
                (ch->Rings >= 1 && SecondsSince(ch->FirstDtmfTime, now) >= kPreRingDtmfSeconds))) {
      // Digits collected before the ring count only when the device has no number. Off hook they
      // are taken at once; otherwise one ring and 3 seconds since the first digit are needed, so
      // that a number still being sent isn't cut short.
      caller = CleanCallerNumber(ch->PreRingDtmf);
      caller_kind = 2;
    }
  }
  bool log_caller = false;
  state.UpdateChannel(c, [&](AChanInfo& row) {
    if (caller_kind != 0) {
      row.CallerID = caller;
      row.CallerIDKind = caller_kind;
      row.CallerIDTime = now;
    }
    // CallerIDLogged limits the log to one line per call; the flag is set in the row, the message
    // is written after the update.
    if (row.CallerIDKind != 0 && row.Incoming && !row.CallerIDLogged) {
      row.CallerIDLogged = true;
      log_caller = true;
    }
  });
  if (log_caller) {
    const auto texts = state.Texts.get();
    state.logs.LogMessage(FormatText((*texts)[TextId::LogCallerID],
                                     {ch->DisplayName, caller, caller_kind == 2 ? "DTMF" : "FSK"}),
                          kLogAlert);
  }
  if (!caller.empty()) {
    const bool forbidden = IsForbiddenNumber(state, c, false, true);
    state.UpdateChannel(c, [forbidden](AChanInfo& row) { row.Forbidden = forbidden; });
  }
}

bool IsForbiddenNumber(CoreState& state, int c, bool test_dialled, bool test_caller) {
  const auto ch = state.CopyChannel(c);
  if (!ch) return false;
  std::lock_guard lock(state.ForbiddenNumbersLock);
  for (const std::string& entry : state.ForbiddenNumbers) {
    if (test_dialled && Matches(entry, ch->Dialled)) return true;
    if (test_caller && Matches(entry, ch->CallerID)) return true;
  }
  return false;
}

}  // namespace kelvane::core
