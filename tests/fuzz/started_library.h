// A started device library for the harnesses that feed its parsers: one box
// of eight channels of every type, waiting for its connection request on
// 127.0.0.1 (nothing arrives: the inputs are fed directly), a manual clock,
// and the web monitor's allowed client 127.0.0.1.
#pragma once

#include "instance/instance.h"
#include "platform/clock.h"

namespace kelvane::fuzz {

struct StartedLibrary {
  StartedLibrary();

  platform::ManualClock clock;
  tavolink::Instance library;
};

// Made at the first call; its threads stop at exit, before the objects go.
StartedLibrary& Started();

// Takes every event that the library queued, so that the queue never fills.
void DrainEvents(tavolink::Instance& library);

}  // namespace kelvane::fuzz
