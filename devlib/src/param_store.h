#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "tables.h"
#include "tavolink.h"

namespace kelvane::tavolink {

// Channel values that only the parameter exports set: the recording pause
// of each channel, and the last received SMS that tq_get_recv_smsinfo took
// (read back through channel parameters 2225-2233).
class ParamStore {
 public:
  void reset();

  bool recording_paused(int channel) const;
  void set_recording_paused(int channel, bool paused);

  tq_recv_smsinfo last_sms() const;
  void set_last_sms(const tq_recv_smsinfo& sms);

 private:
  std::array<std::atomic<bool>, kMaxChannels> rec_pause_{};
  mutable std::mutex sms_lock_;
  tq_recv_smsinfo last_sms_{};
};

}  // namespace kelvane::tavolink
