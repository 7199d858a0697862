/*
 * Changes the descriptive texts of a channel on a web request, first in the running recorder and
 * then in the ini file. Handle checks the request's origin, the texts, the channel number and the
 * user's rights in turn, and takes the edit lock only when all of them pass. The same four strings
 * then go to both places, with Stored adding quotes for the file where its reader would strip
 * them.
 */
#include "web/line_edit.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/accounts/user_rights.h"
#include "core/config/home_folder.h"
#include "core/config/time_texts.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "platform/ini_file.h"
#include "web/cross_site.h"
#include "web/request_values.h"
#include "web/session_table.h"
#include "web/web_request.h"
#include "web/web_session.h"

namespace kelvane::web {
namespace {

// Line breaks would split the ini file's line; the file refuses them.
bool HoldsLineBreak(std::string_view text) {
  // The length is given because a view made from the bare literal would end at the NUL and not
  // search for it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The ini reader drops one pair of surrounding quotes; a value that has them
// gets another pair so that it reads back unchanged.
std::string Stored(std::string_view value) {
  // A lone quote is no pair, hence the size check. The value 'Desk' with its single quotes is
  // written as "'Desk'", and the reader takes off only the outer pair.
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  return quoted ? std::string("\"").append(value).append("\"") : std::string(value);
}

}  // namespace

LineEdit::LineEdit(core::Recorder& recorder, WebSessionTable& sessions)
    : recorder_(recorder),
      state_(recorder.State()),
      sessions_(sessions),
      linepro_(state_.AppDir / core::kSystemFolder / "linepro.ini") {}

void LineEdit::Handle(const WebRequest& request, const WebSession& session, WebResponse& response) {
  if (RefusedAsCrossSite(request, response)) return;
  const std::string chan(core::TrimText(request.Param("chan")));
  const std::string line_name(core::TrimText(request.Param("line")));
  const std::string agent_id(core::TrimText(request.Param("agentid")));
  const std::string agent_name(core::TrimText(request.Param("agentname")));
  const std::string comment(core::TrimText(request.Param("comment")));
  // "chan" is not in the list because it is used only as a parsed number, never stored as text.
  for (const std::string* value : {&line_name, &agent_id, &agent_name, &comment}) {
    if (HoldsLineBreak(*value)) {
      response.status = 400;
      response.content_type = "text/plain";
      response.body = "Line breaks are not allowed";
      return;
    }
  }

  const auto number = ParseWholeNumber(chan);
  // This return and the one for missing rights leave the response untouched, so the reply does not
  // tell the two cases apart.
  if (!number || *number < 1 || *number > state_.ChannelTable.ChannelCount.load()) return;
  const auto rights = sessions_.Rights(static_cast<std::size_t>(session.slot), session.user_name);
  if (!rights || rights->ViewRight != 1 || !core::IsChannelAllowed(&*rights, *number)) return;

  // Channel numbers count from 1 and rows from 0: channel 5 is row 4, but its ini section is
  // "Line5".
  const int index = *number - 1;
  // Held until Handle returns, so that copying the row, updating it and writing the file form one
  // step for web edits.
  std::lock_guard edit(edit_lock_);
  auto row = state_.CopyChannel(index);
  if (!row) return;
  // Starting from the current properties hands the fields not edited here back unchanged.
  core::ALineProInfo line = row->LinePro;
  line.LineName = line_name;
  line.AgentID = agent_id;
  line.AgentName = agent_name;
  line.Comment = comment;
  recorder_.UpdateLineProperties(index, line);

  const std::string section = "Line" + std::to_string(*number);
  platform::IniFile linepro(linepro_);
  // A file that refuses the values (or cannot be written) keeps what it had.
  linepro.write_many({{section, "LineName", Stored(line_name)},
                      {section, "AgentID", Stored(agent_id)},
                      {section, "AgentName", Stored(agent_name)},
                      {section, "Comment", Stored(comment)}});
}

}  // namespace kelvane::web
