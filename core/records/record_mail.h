#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/call_log_info.h"
#include "core/records/record_action_env.h"
#include "platform/desktop.h"

namespace kelvane::core {
struct MessageTexts;
}

namespace kelvane::core::records {

// The direction text of a CallType: 0 Col.CallInbound, 1 Col.CallOutbound,
// 2 Col.CallMissed, 4 Col.CalloutNoanswer, any other Col.CallUnknown.
std::string CallDirectionText(const MessageTexts& texts, int call_type);

// `text` with "%direction%", "%date%", "%time%", "%line%", "%agentid%",
// "%agent%", "%cid%", "%callername%", "%dtmf%", "%during%" and "%comment%"
// replaced in this order by the record's values, each only at its first
// occurrence, letter case significant.
std::string FillMailPlaceholders(std::string_view text, const ACallLogInfo& record,
                                 std::string_view direction);

// The mail draft for a record when [MailInfo] SendMode is 0, else nullopt:
// the subject template and each line of the mail template (joined by "\n")
// filled in, the recording (ResolveWaveFilePath mode 1) attached when it
// exists. The page hands it to platform::compose_mail.
std::optional<platform::MailDraft> RecordMailDraft(const RecordActionEnv& env,
                                                   const ACallLogInfo& record);

}  // namespace kelvane::core::records
