#include "param_store.h"

namespace kelvane::tavolink {

void ParamStore::reset() {
  for (auto& p : rec_pause_)
    p = false;
  std::lock_guard guard(sms_lock_);
  last_sms_ = tq_recv_smsinfo{};
}

bool ParamStore::recording_paused(int channel) const {
  return channel >= 0 && channel < kMaxChannels && rec_pause_[channel].load();
}

void ParamStore::set_recording_paused(int channel, bool paused) {
  if (channel >= 0 && channel < kMaxChannels) rec_pause_[channel] = paused;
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
