/*
 * Holds one copy of the last received SMS; each access copies it under the mutex, so a reader
 * never sees a half-written record.
 */
#include "param_store.h"

namespace kelvane::tavolink {

void ParamStore::reset() {
  std::lock_guard guard(sms_lock_);
  last_sms_ = tq_recv_smsinfo{};
}

tq_recv_smsinfo ParamStore::last_sms() const {
  std::lock_guard guard(sms_lock_);
  return last_sms_;
}

void ParamStore::set_last_sms(const tq_recv_smsinfo& sms) {
  std::lock_guard guard(sms_lock_);
  last_sms_ = sms;
}

}  // namespace kelvane::tavolink
