// C exports of the box link, the call-log notes and the caller ID.
#include "control/caller_id_reads.h"
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "link/box_link.h"
#include "tavolink.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;

namespace {

// Hands out what the box link has collected: connection requests, call-log notes and caller ID
// texts. Requests come from the link itself and notes from its message store, while the ID calls
// go through this accessor. It is called inside the guarded bodies, because the first use of
// global_instance() builds the instance and may throw.
kelvane::tavolink::CallerIdReads& caller_ids() {
  return global_instance().caller_id_reads();
}

}  // namespace

TQ_EXPORT int tq_get_connreqinfo(tq_connreq_info* info) {
  return guarded([&] { return global_instance().link().take_connreq(info); });
}

TQ_EXPORT int tq_get_editcalllognote_info(tq_calllognote_info* info) {
  return guarded([&] { return global_instance().link().messages().take_note(info); });
}

TQ_EXPORT int tq_get_callerid(int handle, char* text) {
  return guarded([&] { return caller_ids().get_callerid(handle, text); });
}

TQ_EXPORT int tq_get_callerid2(int handle, char* text, int selector) {
  return guarded([&] { return caller_ids().get_callerid2(handle, text, selector); });
}

TQ_EXPORT int tq_get_calleeid(int handle, char* text) {
  return guarded([&] { return caller_ids().get_calleeid(handle, text); });
}

// No size comes with text, here or in the ID calls above, so the caller must know how much room
// the result needs.
TQ_EXPORT int tq_get_ch_verifyinfo(int channel, int kind, char* text) {
  return guarded([&] { return caller_ids().get_ch_verifyinfo(channel, kind, text); });
}
