/*
 * Copies the numbers and verify texts of a channel from its caller-ID work area into buffers of
 * the caller. The gate check comes before the work area is looked up, and the slot's lock is held
 * until the copy is done, because the texts are handed over as views of shared data.
 */
#include "control/caller_id_reads.h"

#include <span>

#include "base/channel_gate.h"
#include "base/tables.h"
#include "base/text_cut.h"
#include "link/box_link.h"

namespace kelvane::tavolink {
namespace {

// Sizes the caller's buffers must have: the spans below are built from these numbers, and the real
// buffer is not measured.
constexpr std::size_t kNumberBuffer = 64;
constexpr std::size_t kCalleeBuffer = 32;
constexpr std::size_t kVerifyBuffer = 128;

bool type_in(int type, std::initializer_list<int> types) {
  for (const int t : types)
    if (type == t) return true;
  return false;
}

}  // namespace

int CallerIdReads::get_callerid(int handle, char* text) {
  // Cleared ahead of the checks, so a refused call leaves an empty text. get_callerid2 and
  // get_ch_verifyinfo leave the buffer as it was when they refuse.
  if (text != nullptr) text[0] = '\0';
  if (text == nullptr || gate_.check(handle) != 0) return -1;
  const int type = tables_.channels[handle].type;
  if (!type_in(type, {TQ_CHTYPE_TRUNK, TQ_CHTYPE_RECORD, TQ_CHTYPE_MOBILE})) return -1;
  ChannelCid& slot = link_.caller_ids(handle);
  std::lock_guard guard(slot.lock);
  copy_text(std::span(text, kNumberBuffer), slot.work.caller.view());
  return 0;
}

int CallerIdReads::get_callerid2(int handle, char* text, int selector) {
  if (text == nullptr || gate_.check(handle) != 0) return -1;
  const int type = tables_.channels[handle].type;
  if (!type_in(type, {TQ_CHTYPE_TRUNK, TQ_CHTYPE_RECORD})) return -1;
  if (selector != 0 && selector != 1) return -2;
  ChannelCid& slot = link_.caller_ids(handle);
  std::lock_guard guard(slot.lock);
  copy_text(std::span(text, kNumberBuffer),
            selector == 0 ? slot.work.caller.view() : slot.work.caller2.view());
  return 0;
}

int CallerIdReads::get_calleeid(int handle, char* text) {
  if (text != nullptr) text[0] = '\0';
  if (text == nullptr || gate_.check(handle) != 0) return -1;
  const int type = tables_.channels[handle].type;
  if (!type_in(type, {TQ_CHTYPE_TRUNK, TQ_CHTYPE_RECORD, TQ_CHTYPE_MOBILE})) return -1;
  ChannelCid& slot = link_.caller_ids(handle);
  std::lock_guard guard(slot.lock);
  copy_text(std::span(text, kCalleeBuffer), slot.work.callee.view());
  return 0;
}

int CallerIdReads::get_ch_verifyinfo(int channel, int kind, char* text) {
  if (gate_.check(channel) != 0) return -1;
  if (text == nullptr || (kind != 1 && kind != 2)) return -2;
  ChannelCid& slot = link_.caller_ids(channel);
  std::lock_guard guard(slot.lock);
  const CidWork& cid = slot.work;
  std::string_view value;
  if (kind == 2) {
    value = cid.dtmf_verify.view();
  } else if (cid.count == 1 || cid.caller2.empty()) {
    value = cid.caller.view();
  } else {
    value = cid.caller2.view();
  }
  copy_text(std::span(text, kVerifyBuffer), value);
  return 0;
}

}  // namespace kelvane::tavolink
