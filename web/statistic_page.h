#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvane::core {
struct AMyUserRights;
struct MessageTexts;
}  // namespace kelvane::core
namespace kelvane::core::records {
struct TStatRes;
}

namespace kelvane::web {

struct WebRecordsContext;
struct WebSession;

// The STATISTIC page for `session` with `rights`: the form with the
// channels that the SEARCH page offers (without line names) and the agent
// names the user may see. Every value is escaped. Takes WebDbLock for the
// agent names; the caller holds no lock.
std::string BuildStatisticPage(const WebRecordsContext& context, const WebSession& session,
                               const core::AMyUserRights& rights);

// The statistics result page: the head with the column titles, one line per
// row of `rows` (numbered from 1, the lengths as "hh:nn:ss" with the days in
// front), the tail. With an `error` the table holds that one line instead of
// any figures.
std::string BuildStatisticResultPage(const core::MessageTexts& texts, const WebSession& session,
                                     std::span<const core::records::TStatRes> rows,
                                     std::string_view error = {});

}  // namespace kelvane::web
