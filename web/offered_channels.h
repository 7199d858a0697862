#pragma once

#include <vector>

namespace kelvane::core {
struct AMyUserRights;
}

namespace kelvane::web {

// The channels that the SEARCH and STATISTIC forms offer to a user with
// `rights`: every channel 1 .. `channel_count` to a user who sees all of them
// (or, with agent rights in force, only agents); the listed ones that exist
// to a user with a list; none otherwise.
std::vector<int> OfferedChannels(const core::AMyUserRights& rights, int agent_rights_mode,
                                 int channel_count);

}  // namespace kelvane::web
