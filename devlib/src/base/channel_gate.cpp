/*
 * Answers whether a channel is open, testing the library and range before indexing the table.
 */
#include "base/channel_gate.h"

#include "base/library_state.h"
#include "base/tables.h"

namespace kelvane::tavolink {

int ChannelGate::check(int handle) const {
  if (!state_.initialised || handle < 0 || handle >= tables_.channel_count) return -1;
  return tables_.channels[handle].open ? 0 : -1;
}

}  // namespace kelvane::tavolink
