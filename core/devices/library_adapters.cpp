/*
 * Builds one adapter for each interface and hands all four to the caller, who owns them through
 * the unique_ptr members. Only the sound player needs an argument, the audio backend.
 */
#include "core/devices/library_adapters.h"

#include "core/devices/dalvero_sound_player.h"
#include "core/devices/mendro_link.h"
#include "core/devices/tavolink_device.h"
#include "core/devices/tavolink_live_control.h"
#include "platform/audio.h"

namespace kelvane::core {

DeviceLibraries LibraryAdapters() {
  DeviceLibraries libraries;
  libraries.device = std::make_unique<TavolinkDevice>();
  libraries.message_server = std::make_unique<MendroLink>();
  libraries.live = std::make_unique<TavolinkLiveControl>();
  libraries.sound = std::make_unique<DalveroSoundPlayer>(platform::default_audio_backend());
  return libraries;
}

}  // namespace kelvane::core
