// C exports of call control, parameters and information.
#include "call_control.h"
#include "channel_params.h"
#include "device_info.h"
#include "export_guard.h"
#include "hex_decrypt.h"
#include "instance.h"
#include "tavolink.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;
namespace tv = kelvane::tavolink;

// Exposes call control, parameters and device information as C calls over free functions that take
// the global instance as their first argument. That argument is evaluated inside the guarded body,
// so a failure while the instance is first built also comes back as -1. Channels and pointers are
// passed on untested, and the called function's int is returned unchanged. The version, driver
// name, system error and decryption calls take no instance, and some calls answer -1 at once.
TQ_EXPORT int tq_answercall(int channel, int /*reserved*/) {
  return guarded([&] { return tv::answer_call(global_instance(), channel); });
}

TQ_EXPORT int tq_dial_async(int channel, const char* digits) {
  return guarded([&] { return tv::dial(global_instance(), channel, digits); });
}

TQ_EXPORT int tq_dropcall(int channel, int /*reserved*/) {
  return guarded([&] { return tv::drop_call(global_instance(), channel); });
}

TQ_EXPORT int tq_makecall(int channel, const char* number, int /*reserved*/) {
  return guarded([&] { return tv::make_call(global_instance(), channel, number); });
}

// Gives -1 without reading the number or building the instance, so no call is started; tq_makecall
// is the one that reaches make_call.
TQ_EXPORT int tq_makecall_async(int, const char*, int) {
  return -1;
}

TQ_EXPORT int tq_addparty_for_3pconf(int channel, const char* number, int /*reserved*/) {
  return guarded([&] { return tv::add_third_party(global_instance(), channel, number); });
}

// Passes both channels in the order given and drops the reserved argument, so any rule about which
// side is which belongs to route_channels.
TQ_EXPORT int tq_scroute(int channel, int other_channel, int value, int /*reserved*/) {
  return guarded(
      [&] { return tv::route_channels(global_instance(), channel, other_channel, value); });
}

// Refuses every request with -1, so the result does not depend on whether the channels are open.
TQ_EXPORT int tq_scroute_voice(int, int, int, int) {
  return -1;
}

TQ_EXPORT int tq_scunroute(int channel) {
  return guarded([&] { return tv::unroute_channel(global_instance(), channel); });
}

TQ_EXPORT int tq_listen(int channel, int listener) {
  return guarded([&] { return tv::listen_channel(global_instance(), channel, listener); });
}

TQ_EXPORT int tq_unlisten(int channel) {
  return guarded([&] { return tv::unlisten_channel(global_instance(), channel); });
}

TQ_EXPORT int tq_sethook_async(int channel, int hook) {
  return guarded([&] { return tv::set_hook(global_instance(), channel, hook); });
}

// Like the two station calls below, it gives -1 before any instance or channel is looked at.
TQ_EXPORT int tq_ring_station_async(int, int) {
  return -1;
}

TQ_EXPORT int tq_stop_ring_sync(int) {
  return -1;
}

TQ_EXPORT int tq_gen_station_callerid(int, const char*) {
  return -1;
}

// Returns the channel check and does nothing else, so a 0 means that the channel passed, not that
// digits were waiting.
TQ_EXPORT int tq_flush_digits(int channel) {
  return guarded([&] { return global_instance().check_channel(channel); });
}

// Holds no resource for the channel, so there is nothing to give back if the host stops before
// tq_free_voicedevice.
TQ_EXPORT int tq_allocat_voicedevice(int channel) {
  return guarded([&] { return global_instance().check_channel(channel); });
}

// Gives the plain channel check again, so it succeeds for a channel that was never allocated, as
// long as that channel passes.
TQ_EXPORT int tq_free_voicedevice(int channel) {
  return guarded([&] { return global_instance().check_channel(channel); });
}

// The second argument has no effect in either threshold call; only the channel selects which
// threshold is set or read.
TQ_EXPORT int tq_set_hookthreshold(int channel, int /*reserved*/, int value) {
  return guarded([&] { return tv::set_hook_threshold(global_instance(), channel, value); });
}

TQ_EXPORT int tq_get_hookthreshold(int channel, int /*reserved*/, int* value) {
  return guarded([&] { return tv::get_hook_threshold(global_instance(), channel, value); });
}

// An untyped pointer is all that reaches get_board_param, so the caller's variable must match what
// the code stores. A wrong type cannot be caught by the compiler, here or in the next three calls.
TQ_EXPORT int tq_get_bd_param(int board, int code, void* out) {
  return guarded([&] { return tv::get_board_param(global_instance(), board, code, out); });
}

TQ_EXPORT int tq_set_bd_param(int board, int code, const void* value) {
  return guarded([&] { return tv::set_board_param(global_instance(), board, code, value); });
}

TQ_EXPORT int tq_get_ch_param(int channel, int code, void* out) {
  return guarded([&] { return tv::get_channel_param(global_instance(), channel, code, out); });
}

TQ_EXPORT int tq_set_ch_param(int channel, int code, const void* value) {
  return guarded([&] { return tv::set_channel_param(global_instance(), channel, code, value); });
}

TQ_EXPORT int tq_get_bd_sernum(int board, char* text) {
  return guarded([&] { return tv::board_serial(global_instance(), board, text); });
}

// Both kind and form are plain ints next to each other, so their order must be kept the same as in
// board_version.
TQ_EXPORT int tq_get_bd_verinfo(int board, int kind, int form, char* text) {
  return guarded([&] { return tv::board_version(global_instance(), board, kind, form, text); });
}

TQ_EXPORT int tq_get_ch_state(int handle, int* state) {
  return guarded([&] { return tv::channel_state(global_instance(), handle, state); });
}

TQ_EXPORT int tq_get_ch_voltage(int channel, short* voltage) {
  return guarded([&] { return tv::channel_voltage(global_instance(), channel, voltage); });
}

TQ_EXPORT int tq_get_errmsg(int channel, char* text) {
  return guarded([&] { return tv::channel_error_text(global_instance(), channel, text); });
}

// Needs no channel and no instance, so it can be called without causing the instance to be built.
TQ_EXPORT int tq_get_system_errmsg(char* text) {
  return guarded([&] { return tv::system_error_text(text); });
}

TQ_EXPORT int tq_get_sdk_verinfo(int form, void* out) {
  return guarded([&] { return tv::sdk_version(form, out); });
}

TQ_EXPORT int tq_get_drivername(char* text) {
  return guarded([&] { return tv::driver_name(text); });
}

TQ_EXPORT int tq_send_ch_client_msg(int channel, int type, const char* data, int length) {
  return guarded(
      [&] { return tv::send_client_message(global_instance(), channel, type, data, length); });
}

// The length goes with the buffer to take_voice_data, which must keep to it; nothing here limits
// the copy.
TQ_EXPORT int tq_take_voicedata(int channel, char* buffer, int length) {
  return guarded([&] { return tv::take_voice_data(global_instance(), channel, buffer, length); });
}

TQ_EXPORT int tq_write_callinfo(const char*, const void*) {
  return -1;  // no call information is kept in any file
}

// The guard value is judged in decrypt_hex and not here, and no size for out is passed, so the
// caller must size it for the decrypted text.
TQ_EXPORT int tq_ddd(const char* hex, char* out, int guard) {
  return guarded([&] { return tv::decrypt_hex(hex, out, guard); });
}
