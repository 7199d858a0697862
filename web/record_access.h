#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane::core::records {
class RecordRights;
}

namespace kelvane::web {

struct WebRecordsContext;

// What the record pages need of one call record that a user may reach.
struct AccessibleRecord {
  std::string WaveFilePath;  // as stored
  std::string SeqID;
};

// A record is accessible to a user when the user's rights let it through
// (channels, agents, directions), whatever the user searched. A user with
// neither a channel nor an agent scope reaches none. Each check is one
// bound query through the web's read connection; the caller holds WebDbLock.

// Record `id`; empty when it is not there, not accessible, or the database
// fails.
std::optional<AccessibleRecord> FindAccessibleRecord(const WebRecordsContext& context,
                                                     const core::records::RecordRights& rights,
                                                     int id);

// Whether some accessible record has the session ID `seq_id`.
bool HasAccessibleSeqId(const WebRecordsContext& context, const core::records::RecordRights& rights,
                        std::string_view seq_id);

}  // namespace kelvane::web
