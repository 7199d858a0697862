#pragma once

#include <string>

namespace kelvane::core {
struct AMyUserRights;
}

namespace kelvane::web {

struct WebRecordsContext;
struct WebSession;

// The SEARCH page for `session` with `rights`: the form whose optional rows
// follow the monitor list's shown columns and whose channel, line and agent
// lists hold what the rights allow. Everything from data is escaped. Takes
// WebDbLock for the agent names and ChannelTableLock for the copy of the
// channels' line names; the caller holds neither.
std::string BuildSearchPage(const WebRecordsContext& context, const WebSession& session,
                            const core::AMyUserRights& rights);

}  // namespace kelvane::web
