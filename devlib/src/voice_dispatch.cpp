#include "voice_dispatch.h"

#include "box_link.h"
#include "instance.h"

namespace kelvane::tavolink {

void dispatch_voice(Instance& instance, int channel, std::span<const std::uint8_t> /*alaw*/) {
  instance.link().count_voice_record(channel);
}

bool channel_wants_stream(Instance& /*instance*/, int /*channel*/) {
  return false;
}

}  // namespace kelvane::tavolink
