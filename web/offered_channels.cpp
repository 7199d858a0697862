/*
 * Walks the user's scope once and returns the channel numbers to offer, an empty vector when no
 * branch applies.
 */
#include "web/offered_channels.h"

#include "core/accounts/user_rights.h"

namespace kelvane::web {

std::vector<int> OfferedChannels(const core::AMyUserRights& rights, int agent_rights_mode,
                                 int channel_count) {
  std::vector<int> channels;
  const bool every = rights.ChannelScope == 1 ||
                     (agent_rights_mode == 1 && rights.ChannelScope == 0 && rights.AgentScope != 0);
  if (every) {
    for (int n = 1; n <= channel_count; ++n)
      channels.push_back(n);
  } else if (rights.ChannelScope == 2) {
    for (const int n : rights.Channels) {
      // Listed numbers outside the range are dropped: with `channel_count` 8, a list of 3 and 9
      // offers 3.
      if (n >= 1 && n <= channel_count) channels.push_back(n);
    }
  }
  return channels;
}

}  // namespace kelvane::web
