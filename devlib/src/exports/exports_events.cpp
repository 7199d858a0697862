// C exports of the event queue and the event texts.
#include "base/event_text.h"
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "tavolink.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;

// Moves events between the host and the instance's queue, and turns an event into text. The queue
// calls leave the null test to the instance, which answers -1; the text calls dereference the
// event here and so test both pointers themselves.
TQ_EXPORT int tq_get_event_async(tq_event* event) {
  return guarded([&] { return global_instance().get_event(event); });
}

TQ_EXPORT int tq_put_event(const tq_event* event) {
  return guarded([&] { return global_instance().put_event(event); });
}

// No buffer size is passed, so the caller must provide room for the whole text. The 0 means only
// that translate_event returned without throwing.
TQ_EXPORT int tq_translate_event(const tq_event* event, char* text) {
  if (event == nullptr || text == nullptr) return -1;
  return guarded([&] {
    kelvane::tavolink::translate_event(*event, text);
    return 0;
  });
}

TQ_EXPORT int tq_translate_eventname(const tq_event* event, char* text) {
  if (event == nullptr || text == nullptr) return -1;
  return guarded([&] {
    kelvane::tavolink::translate_eventname(*event, text);
    return 0;
  });
}
