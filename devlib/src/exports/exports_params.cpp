// C exports of call control, parameters and information.
#include "control/call_control.h"
#include "control/channel_params.h"
#include "control/device_info.h"
#include "control/hex_decrypt.h"
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "tavolink.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;
namespace tv = kelvane::tavolink;

namespace {

// Maps the C calls for call control, parameters and device information onto three parts of the
// global instance, each reached through a small accessor. The accessors run inside the guarded
// bodies, so a failure while the instance is first built also ends as -1. Arguments pass through
// untested, which leaves null pointers and bad channels to the part that is called. A few calls
// need no instance, and some answer -1 at once.
tv::CallControl& calls() {
  return global_instance().call_control();
}

tv::ChannelParams& params() {
  return global_instance().channel_params();
}

tv::DeviceInfo& info() {
  return global_instance().device_info();
}

}  // namespace

TQ_EXPORT int tq_answercall(int channel, int /*reserved*/) {
  return guarded([&] { return calls().answer_call(channel); });
}

TQ_EXPORT int tq_dial_async(int channel, const char* digits) {
  return guarded([&] { return calls().dial(channel, digits); });
}

TQ_EXPORT int tq_dropcall(int channel, int /*reserved*/) {
  return guarded([&] { return calls().drop_call(channel); });
}

TQ_EXPORT int tq_makecall(int channel, const char* number, int /*reserved*/) {
  return guarded([&] { return calls().make_call(channel, number); });
}

// Answers -1 for any arguments and neither uses nor creates the global instance; tq_makecall is
// the call that reaches CallControl.
TQ_EXPORT int tq_makecall_async(int, const char*, int) {
  return -1;
}

TQ_EXPORT int tq_addparty_for_3pconf(int channel, const char* number, int /*reserved*/) {
  return guarded([&] { return calls().add_third_party(channel, number); });
}

// The fourth argument is dropped; value goes on as given, so its meaning and range are settled in
// route_channels.
TQ_EXPORT int tq_scroute(int channel, int other_channel, int value, int /*reserved*/) {
  return guarded([&] { return calls().route_channels(channel, other_channel, value); });
}

// Answers -1 whatever the channels are, so a host must route with tq_scroute.
TQ_EXPORT int tq_scroute_voice(int, int, int, int) {
  return -1;
}

TQ_EXPORT int tq_scunroute(int channel) {
  return guarded([&] { return calls().unroute_channel(channel); });
}

TQ_EXPORT int tq_listen(int channel, int listener) {
  return guarded([&] { return calls().listen_channel(channel, listener); });
}

TQ_EXPORT int tq_unlisten(int channel) {
  return guarded([&] { return calls().unlisten_channel(channel); });
}

TQ_EXPORT int tq_sethook_async(int channel, int hook) {
  return guarded([&] { return calls().set_hook(channel, hook); });
}

// This call and the two after it answer -1 without looking at the station channel, so the result
// says nothing about that channel's state.
TQ_EXPORT int tq_ring_station_async(int, int) {
  return -1;
}

TQ_EXPORT int tq_stop_ring_sync(int) {
  return -1;
}

TQ_EXPORT int tq_gen_station_callerid(int, const char*) {
  return -1;
}

// The result is that of the channel check alone: 0 for a channel that passes, -1 for one that does
// not. No digit state is touched.
TQ_EXPORT int tq_flush_digits(int channel) {
  return guarded([&] { return global_instance().check_channel(channel); });
}

// Nothing is reserved for the channel; a 0 tells the host only that the channel passes the check.
TQ_EXPORT int tq_allocat_voicedevice(int channel) {
  return guarded([&] { return global_instance().check_channel(channel); });
}

// The counterpart of tq_allocat_voicedevice keeps no count either, so the two need not be paired
// and repeated calls give the same answer while the channel stays open.
TQ_EXPORT int tq_free_voicedevice(int channel) {
  return guarded([&] { return global_instance().check_channel(channel); });
}

// The middle argument is ignored here and in the getter, so two calls that differ only in it reach
// the same threshold.
TQ_EXPORT int tq_set_hookthreshold(int channel, int /*reserved*/, int value) {
  return guarded([&] { return calls().set_hook_threshold(channel, value); });
}

TQ_EXPORT int tq_get_hookthreshold(int channel, int /*reserved*/, int* value) {
  return guarded([&] { return calls().get_hook_threshold(channel, value); });
}

// The out pointer carries no type or size, so the host and ChannelParams must agree on what each
// code stores there. The same holds for the three parameter calls below.
TQ_EXPORT int tq_get_bd_param(int board, int code, void* out) {
  return guarded([&] { return params().get_board_param(board, code, out); });
}

TQ_EXPORT int tq_set_bd_param(int board, int code, const void* value) {
  return guarded([&] { return params().set_board_param(board, code, value); });
}

TQ_EXPORT int tq_get_ch_param(int channel, int code, void* out) {
  return guarded([&] { return params().get_channel_param(channel, code, out); });
}

TQ_EXPORT int tq_set_ch_param(int channel, int code, const void* value) {
  return guarded([&] { return params().set_channel_param(channel, code, value); });
}

TQ_EXPORT int tq_get_bd_sernum(int board, char* text) {
  return guarded([&] { return info().board_serial(board, text); });
}

TQ_EXPORT int tq_get_bd_verinfo(int board, int kind, int form, char* text) {
  return guarded([&] { return info().board_version(board, kind, form, text); });
}

TQ_EXPORT int tq_get_ch_state(int handle, int* state) {
  return guarded([&] { return info().channel_state(handle, state); });
}

TQ_EXPORT int tq_get_ch_voltage(int channel, short* voltage) {
  return guarded([&] { return info().channel_voltage(channel, voltage); });
}

TQ_EXPORT int tq_get_errmsg(int channel, char* text) {
  return guarded([&] { return info().channel_error_text(channel, text); });
}

// Takes no channel and does not go through the instance, unlike tq_get_errmsg, which asks about
// one channel.
TQ_EXPORT int tq_get_system_errmsg(char* text) {
  return guarded([&] { return tv::system_error_text(text); });
}

// Works without the global instance, so asking for the version does not build it. What out must
// point to has to match form.
TQ_EXPORT int tq_get_sdk_verinfo(int form, void* out) {
  return guarded([&] { return tv::sdk_version(form, out); });
}

TQ_EXPORT int tq_get_drivername(char* text) {
  return guarded([&] { return tv::driver_name(text); });
}

TQ_EXPORT int tq_send_ch_client_msg(int channel, int type, const char* data, int length) {
  return guarded([&] { return calls().send_client_message(channel, type, data, length); });
}

TQ_EXPORT int tq_take_voicedata(int channel, char* buffer, int length) {
  return guarded([&] { return calls().take_voice_data(channel, buffer, length); });
}

TQ_EXPORT int tq_write_callinfo(const char*, const void*) {
  return -1;  // no call information is kept in any file
}

// Uses no instance state; guard is passed on untested, so decrypt_hex alone decides whether to
// accept it.
TQ_EXPORT int tq_ddd(const char* hex, char* out, int guard) {
  return guarded([&] { return tv::decrypt_hex(hex, out, guard); });
}
