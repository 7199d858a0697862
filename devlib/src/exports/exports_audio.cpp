// C exports of PC listening, microphone talk and the VOX thresholds.
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "tavolink.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;
using kelvane::tavolink::VoxTable;

// Starts and stops listening on the PC and microphone talk, and writes and reads a channel's VOX
// levels, all on the one global instance. Listening and the VOX calls test the handle here before
// they reach their part of the instance, while microphone talk hands its channel on untested and
// returns what MicTalk answers. Both stop calls take no channel.
TQ_EXPORT int tq_aud_monitor_async(int handle, int /*reserved*/) {
  return guarded([&] {
    auto& instance = global_instance();
    if (instance.check_channel(handle) != 0) return -1;
    return instance.pc_monitor().start(handle);
  });
}

TQ_EXPORT int tq_aud_monitor_terminate(int /*reserved*/) {
  return guarded([] { return global_instance().pc_monitor().stop(); });
}

TQ_EXPORT int tq_mictalk(int channel, int /*reserved*/) {
  return guarded([&] { return global_instance().mic_talk().start(channel); });
}

TQ_EXPORT int tq_mictalk_terminate(int /*reserved*/) {
  return guarded([] { return global_instance().mic_talk().stop(); });
}

TQ_EXPORT int tq_setvox(int handle, const tq_vox_params* params) {
  return guarded([&] {
    auto& instance = global_instance();
    // The null test comes first and guards the reads of params below; a channel that fails its
    // check leaves the table unchanged.
    if (params == nullptr || instance.check_channel(handle) != 0) return -1;
    return instance.vox().set(
        handle, VoxTable::Params{params->on_level_db, params->off_level_db, params->run_on_ms});
  });
}

TQ_EXPORT int tq_getvox(int handle, tq_vox_params* params) {
  return guarded([&] {
    auto& instance = global_instance();
    if (params == nullptr || instance.check_channel(handle) != 0) return -1;
    // The entry is taken into a local first, so a throwing lookup leaves the caller's struct
    // untouched.
    const VoxTable::Params p = instance.vox().get(handle);
    params->on_level_db = p.on_db;
    params->off_level_db = p.off_db;
    params->run_on_ms = p.run_on_ms;
    return 0;
  });
}
