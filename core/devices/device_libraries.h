#pragma once

#include <memory>

#include "core/devices/device.h"
#include "core/devices/live_control.h"
#include "core/devices/message_server_link.h"
#include "core/devices/sound_player.h"

namespace kelvane::core {

// Everything the recorder asks of the device, message-server and wave
// libraries, each behind its interface: the program passes the adapters
// over the libraries, tests pass their fakes.
struct DeviceLibraries {
  std::unique_ptr<Device> device;
  std::unique_ptr<MessageServerLink> message_server;
  std::unique_ptr<LiveControl> live;
  std::unique_ptr<SoundPlayer> sound;
};

}  // namespace kelvane::core
