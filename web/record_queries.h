#pragma once

#include <string>
#include <vector>

#include "core/records/web_search_condition.h"

namespace kelvane::core {
struct AMyUserRights;
}

namespace kelvane::web {

struct WebRecordsContext;
struct WebSearchState;

// The web's queries on the call records. They read through the call-record
// database's read connection (CallLogReadLock), so that a search neither
// waits for the recorder's inserts nor holds them up. The caller holds
// WebDbLock.

// The rights of a session's user as every statement on the call records
// applies them (agent rights as the recorder has them now).
core::records::RecordRights RecordRightsOf(const WebRecordsContext& context,
                                           const core::AMyUserRights& rights);

// The number of records that match `condition`; -1 when the database cannot
// be reached or the query fails.
int CountMatchingCalls(const WebRecordsContext& context,
                       const core::records::WebRecordCondition& condition);

// Page `page` of `page_size` rows of the search's condition, within
// `rights`, in its order into search.Rows; no rows when either is below 1. A
// failure keeps the rows read so far.
void LoadResultRows(const WebRecordsContext& context, const core::records::RecordRights& rights,
                    WebSearchState& search, int page_size, int page);

// The agent names that the search and statistics pages offer to a user with
// `rights`: built for each request, never shared between users.
std::vector<std::string> LoadAgentNames(const WebRecordsContext& context,
                                        const core::AMyUserRights& rights);

}  // namespace kelvane::web
