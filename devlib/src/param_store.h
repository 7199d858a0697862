#pragma once

#include <mutex>

#include "tables.h"
#include "tavolink.h"

namespace kelvane::tavolink {

// The last received SMS that tq_get_recv_smsinfo took, read back through
// channel parameters 2225-2233.
class ParamStore {
 public:
  void reset();

  tq_recv_smsinfo last_sms() const;
  void set_last_sms(const tq_recv_smsinfo& sms);

 private:
  mutable std::mutex sms_lock_;
  tq_recv_smsinfo last_sms_{};
};

}  // namespace kelvane::tavolink
