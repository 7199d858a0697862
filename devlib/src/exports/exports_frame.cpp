// C exports of the library frame: a thin shell over the global instance.
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "tavolink.h"

using kelvane::tavolink::existing_instance;
using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;

TQ_EXPORT int tq_set_cfgfile(const char* path) {
  return guarded([&] { return global_instance().set_cfgfile(path); });
}

TQ_EXPORT int tq_init(int reserved, int app_code) {
  return guarded([&] { return global_instance().init(reserved, app_code); });
}

TQ_EXPORT int tq_release(void) {
  return guarded([] { return global_instance().release(); });
}

TQ_EXPORT int tq_get_bd_num(void) {
  return guarded([] { return global_instance().board_num(); });
}

TQ_EXPORT int tq_get_ch_num(void) {
  return guarded([] { return global_instance().channel_num(); });
}

TQ_EXPORT int tq_open(int index) {
  return guarded([&] { return global_instance().open(index); });
}

TQ_EXPORT int tq_close(int index) {
  return guarded([&] { return global_instance().close(index); });
}

TQ_EXPORT int tq_get_ch_type(int handle, int* type) {
  return guarded([&] { return global_instance().channel_type(handle, type); });
}

TQ_EXPORT int tq_get_ch_index(int handle) {
  return guarded([&] { return global_instance().channel_index(handle); });
}

// The unload hook: a host that unloads the library (or exits) without
// tq_release still gets every thread stopped, each wait bounded to 500 ms.
__attribute__((destructor)) static void tavolink_unload() {
  try {
    if (kelvane::tavolink::Instance* instance = existing_instance()) instance->unload();
  } catch (...) {
  }
}
