#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/disks.h"

namespace kelvane::platform {
class Clock;
}

namespace kelvane::core {

class CallLogStore;
class CoreState;
class Device;

// Measures the space of the file system holding a folder; empty when unknown.
using DiskSpaceProbe =
    std::function<std::optional<platform::DiskSpace>(const std::filesystem::path&)>;

// What the recording routines work on: the shared state, the libraries, the
// call-record database, the clock and the disk-space probe.
struct EngineContext {
  CoreState& state;
  Device& device;
  CallLogStore& store;
  const platform::Clock& clock;
  DiskSpaceProbe disk_space = platform::disk_space;
};

}  // namespace kelvane::core
