/*
 * Turns a call record into a mail draft from the configured templates. The draft function checks
 * the send mode, picks the direction text once, and passes it with the record through the
 * placeholder filler, first for the subject and then for each body line. The result is only a
 * draft handed back to the caller.
 */
#include "core/records/record_mail.h"

#include <array>
#include <utility>

#include "core/config/message_texts.h"
#include "core/model/state_codes.h"
#include "core/records/record_copy.h"
#include "core/state/core_state.h"

namespace kelvane::core::records {

std::string CallDirectionText(const MessageTexts& texts, int call_type) {
  switch (call_type) {
    case call_type::kIncoming:
      return texts[TextId::ColCallInbound];
    case call_type::kOutgoing:
      return texts[TextId::ColCallOutbound];
    case call_type::kMissed:
      return texts[TextId::ColCallMissed];
    case call_type::kOutgoingUnanswered:
      return texts[TextId::ColCalloutNoanswer];
    default:
      return texts[TextId::ColCallUnknown];
  }
}

std::string FillMailPlaceholders(std::string_view text, const ACallLogInfo& r,
                                 std::string_view direction) {
  const std::array<std::pair<std::string_view, std::string_view>, 11> fields{{
      {"%direction%", direction},
      {"%date%", r.StartDate},
      {"%time%", r.StartTime},
      {"%line%", r.LineID},
      {"%agentid%", r.AgentID},
      {"%agent%", r.AgentName},
      {"%cid%", r.CallerID},
      {"%callername%", r.CallerName},
      {"%dtmf%", r.DTMF},
      {"%during%", r.DuringTime},
      {"%comment%", r.CNote},
  }};
  std::string out(text);
  for (const auto& [name, value] : fields) {
    // A placeholder missing from the text is passed over, and an empty value removes its
    // placeholder: "Agent: %agent%" without an agent name becomes "Agent: ".
    if (const auto at = out.find(name); at != std::string::npos)
      out.replace(at, name.size(), value);
  }
  return out;
}

std::optional<platform::MailDraft> RecordMailDraft(const RecordActionEnv& env,
                                                   const ACallLogInfo& record) {
  const auto settings = env.state.SystemSettings.get();
  if (settings->MailParams.SendMode != 0) return std::nullopt;
  const std::string direction = CallDirectionText(*env.state.Texts.get(), record.CallType);
  platform::MailDraft draft;
  draft.subject = FillMailPlaceholders(settings->MailParams.SubjectTemplate, record, direction);
  // Each line is filled on its own, so a placeholder used once on each of two lines is replaced on
  // both. An empty template line still adds its line break: "A", "", "B" gives "A\n\nB".
  for (std::size_t i = 0; i < settings->MailTemplateLines.size(); ++i) {
    if (i > 0) draft.body += '\n';
    draft.body += FillMailPlaceholders(settings->MailTemplateLines[i], record, direction);
  }
  draft.attachment = ResolveRecording(env, record, 1);
  return draft;
}

}  // namespace kelvane::core::records
