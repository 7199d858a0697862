// C exports of the web-monitor service: a thin shell over the global instance.
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "tavolink.h"
#include "webmon/webmon_service.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;

namespace {

// Sets up the web monitor's columns, users and rights, starts it and reads its user log, all
// through the instance's WebMonitor. The service does not start with the library: tq_init only
// resets it, the host starts it by a call here, and tq_release stops it.
kelvane::tavolink::WebMonitor& service() {
  return global_instance().webmon();
}

}  // namespace

TQ_EXPORT int tq_start_webmon(int guard) {
  return guarded([&] {
    // A wrong guard gives -100, which a host can tell from the -1 of an exception, and returns
    // before the service is reached.
    if (guard != TQ_WEBMON_GUARD) return -100;
    return service().start();
  });
}

TQ_EXPORT int tq_set_webmon_colcount(int count) {
  return guarded([&] { return service().set_column_count(count); });
}

TQ_EXPORT int tq_set_webmon_colinfo(int row, int column, const char* text) {
  return guarded([&] { return service().set_column_info(row, column, text); });
}

TQ_EXPORT int tq_set_webmon_colwidthalgin(int column, int width, int alignment) {
  return guarded([&] { return service().set_column_width(column, width, alignment); });
}

TQ_EXPORT int tq_set_webmon_usercount(int count) {
  return guarded([&] { return service().set_user_count(count); });
}

// Note that value_b comes before value_a, here and in set_user_name. Both are ints, so a swap
// would compile without a warning.
TQ_EXPORT int tq_set_webmon_username(int user, const char* name, int kind, int value_b, int value_a,
                                     int /*reserved*/) {
  return guarded([&] { return service().set_user_name(user, name, kind, value_b, value_a); });
}

// The length goes along with rights and is not compared with the text here.
TQ_EXPORT int tq_set_webmon_userright(int user, const char* rights, int length) {
  return guarded([&] { return service().set_user_rights(user, rights, length); });
}

TQ_EXPORT int tq_finish_webmon_userinfo(void) {
  return guarded([&] { return service().finish_user_info(); });
}

TQ_EXPORT int tq_get_webmon_userlog(tq_webmon_userlog* entry) {
  return guarded([&] { return service().take_user_log(entry); });
}
