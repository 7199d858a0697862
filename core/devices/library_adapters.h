#pragma once

#include "core/devices/device_libraries.h"

namespace kelvane::core {

// The adapters over libtavolink, libmendro and libdalvero, the beep on the
// platform's default audio backend.
DeviceLibraries LibraryAdapters();

}  // namespace kelvane::core
