#pragma once

#include <chrono>

#include "core/records/web_search_condition.h"

namespace kelvane::core {
struct AMyUserRights;
}

namespace kelvane::web {

struct WebRequest;

// The fields of the search form (the request's parameters, trimmed; a check
// box counts when its value is "1") with the user's rights into a search
// condition. The date presets are seen from `today`. The channel, agent and
// line lists keep at most TSearchCondition::kMaxWebFilterItems values each;
// ticked lists keep only what the rights allow, unticked ones fall back to
// the rights' own lists.
core::records::TSearchCondition ReadSearchForm(const WebRequest& request,
                                               const core::AMyUserRights& rights,
                                               int agent_rights_mode,
                                               std::chrono::year_month_day today);

}  // namespace kelvane::web
