// C exports of the recording engine: a thin shell over the global instance.
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "recording/recording_engine.h"
#include "tavolink.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;

namespace {

// Passes recording to files and to buffers on to the instance's RecordingEngine, which receives
// the handle untested. The four file calls share record_file and the two buffer calls share
// buf_fill, so they differ only in the flags given there. Buffer recording is split into a start
// with the format, fill calls and a finish.
kelvane::tavolink::RecordingEngine& engine() {
  return global_instance().recording();
}

}  // namespace

// The first flag is true for the plain file calls and false for the voxfile calls; the second is
// true for async and false for sync. So this call passes true, true and tq_record_voxfile_sync
// passes false, false. Both are plain bools, so swapping them would still compile.
TQ_EXPORT int tq_record_file_async(int handle, const char* path, int format) {
  return guarded([&] { return engine().record_file(handle, path, format, true, true); });
}

TQ_EXPORT int tq_record_file_sync(int handle, const char* path, int format) {
  return guarded([&] { return engine().record_file(handle, path, format, true, false); });
}

TQ_EXPORT int tq_record_voxfile_async(int handle, const char* path, int format) {
  return guarded([&] { return engine().record_file(handle, path, format, false, true); });
}

TQ_EXPORT int tq_record_voxfile_sync(int handle, const char* path, int format) {
  return guarded([&] { return engine().record_file(handle, path, format, false, false); });
}

TQ_EXPORT int tq_record_buf_start(int handle, int format) {
  return guarded([&] { return engine().buf_start(handle, format); });
}

// The last argument of buf_fill is the async flag: false here, true in tq_record_buf_async.
TQ_EXPORT int tq_record_buf_sync(int handle, char* buffer, int length) {
  return guarded([&] { return engine().buf_fill(handle, buffer, length, false); });
}

TQ_EXPORT int tq_record_buf_async(int handle, char* buffer, int length) {
  return guarded([&] { return engine().buf_fill(handle, buffer, length, true); });
}

TQ_EXPORT int tq_record_buf_finish(int handle) {
  return guarded([&] { return engine().buf_finish(handle); });
}

TQ_EXPORT int tq_record_state(int handle) {
  return guarded([&] { return engine().state(handle); });
}

TQ_EXPORT int tq_record_terminate(int handle) {
  return guarded([&] { return engine().terminate(handle); });
}

// Goes to an engine method of its own, not to terminate with a flag as the fill calls do, so a
// change to one must be weighed for the other.
TQ_EXPORT int tq_record_terminate_sync(int handle) {
  return guarded([&] { return engine().terminate_sync(handle); });
}

TQ_EXPORT int tq_record_set(int handle, const tq_record_options* options) {
  return guarded([&] { return engine().set_options(handle, options); });
}

TQ_EXPORT int tq_record_set_gain(int handle, float gain_db) {
  return guarded([&] { return engine().set_gain(handle, gain_db); });
}

TQ_EXPORT int tq_record_get_gain(int handle, float* gain_db) {
  return guarded([&] { return engine().get_gain(handle, gain_db); });
}
