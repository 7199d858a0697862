// C exports of the application timers. A handle is a timer id, not memory:
// a closed or stale one gives -1.
#include <cstdint>

#include "exports/export_guard.h"
#include "instance/instance.h"
#include "tavolink.h"

using kelvane::tavolink::AppTimers;
using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;

namespace {

// Opens application timers and controls them by handle on the instance's AppTimers. The id travels
// inside the pointer value: open casts it to tq_timer*, and this helper casts it back. The pointer
// is never dereferenced here, so a stale handle is looked up, not followed. tq_release clears the
// timers, so handles do not outlive it.
AppTimers::Handle id_of(const tq_timer* handle) {
  return reinterpret_cast<AppTimers::Handle>(handle);
}

}  // namespace

TQ_EXPORT int tq_timer_open(tq_timer** handle, int channel, int user_value, int period_ms) {
  return guarded([&] {
    auto& instance = global_instance();
    // The handle is written only after both tests pass, so a failed open leaves the caller's
    // variable unchanged. The calls below test no channel, since the id alone names the timer.
    if (handle == nullptr || instance.check_channel(channel) != 0) return -1;
    *handle = reinterpret_cast<tq_timer*>(instance.timers().open(channel, user_value, period_ms));
    return 0;
  });
}

TQ_EXPORT int tq_timer_close(tq_timer* handle) {
  return guarded([&] { return global_instance().timers().close(id_of(handle)); });
}

TQ_EXPORT int tq_timer_start(tq_timer* handle) {
  return guarded([&] { return global_instance().timers().start(id_of(handle)); });
}

TQ_EXPORT int tq_timer_stop(tq_timer* handle) {
  return guarded([&] { return global_instance().timers().stop(id_of(handle)); });
}

TQ_EXPORT int tq_timer_restart(tq_timer* handle) {
  return guarded([&] { return global_instance().timers().restart(id_of(handle)); });
}

TQ_EXPORT int tq_timer_change_period(tq_timer* handle, int period_ms) {
  return guarded(
      [&] { return global_instance().timers().change_period(id_of(handle), period_ms); });
}

// Returns a number from unique_id() and opens no timer; it is not a handle for the calls above.
TQ_EXPORT int tq_timer_get_unique_timer_id(void) {
  return guarded([] { return global_instance().timers().unique_id(); });
}
