// C exports of SMS and text to speech: a thin shell over the global instance.
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "sms/sms_service.h"
#include "tavolink.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;
using kelvane::tavolink::SmsService;

namespace {

// Passes sending, querying, reading and deleting of SMS, and text to speech, to the instance's one
// SmsService. Received messages and delivery reports are collected by separate take calls, which
// name no channel. Arguments go on untested, apart from the reserved ones, which are dropped.
SmsService& sms() {
  return global_instance().sms();
}

}  // namespace

TQ_EXPORT int tq_send_sms_async(int channel, const char* number, const char* text, int reference,
                                int flags) {
  return guarded([&] { return sms().send_sms(channel, number, text, reference, flags); });
}

TQ_EXPORT int tq_query_sms_async(int channel, int /*reserved*/) {
  return guarded([&] { return sms().query(channel); });
}

TQ_EXPORT int tq_read_sms_async(int channel, int storage_index, int /*reserved*/) {
  return guarded([&] { return sms().read(channel, storage_index); });
}

TQ_EXPORT int tq_del_sms_async(int channel, int storage_index, int /*reserved*/) {
  return guarded([&] { return sms().remove(channel, storage_index); });
}

// Uses the take_received overload without a struct, so the host gets only its int result;
// tq_get_smsinfo_async uses the overload that fills one.
TQ_EXPORT int tq_get_recv_smsinfo(void) {
  return guarded([&] { return sms().take_received(); });
}

TQ_EXPORT int tq_get_smsinfo_async(tq_recv_smsinfo* info) {
  return guarded([&] { return sms().take_received(info); });
}

TQ_EXPORT int tq_get_sms_ssr(tq_sms_ssr_info* info) {
  return guarded([&] { return sms().take_report(info); });
}

// The output comes first and the input second. The conversion is a static function, so it works
// without building the global instance.
TQ_EXPORT int tq_convert_unicode_to_gb2132(char* text, const char* hex) {
  return guarded([&] { return SmsService::convert_hex(text, hex); });
}

TQ_EXPORT int tq_ttsplay_async(int channel, const char* text, int /*reserved*/) {
  return guarded([&] { return sms().speak(channel, text); });
}

TQ_EXPORT int tq_ttsplay_terminate(int channel) {
  return guarded([&] { return sms().stop_speaking(channel); });
}
