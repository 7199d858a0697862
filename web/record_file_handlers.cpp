#include "web/record_file_handlers.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/accounts/user_rights.h"
#include "core/config/home_folder.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/db/call_log_db.h"
#include "core/engine/wave_paths.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "web/content_disposition.h"
#include "web/cross_site.h"
#include "web/decode_marks.h"
#include "web/decoded_wave_source.h"
#include "web/file_body_source.h"
#include "web/grade_detail.h"
#include "web/html_escape.h"
#include "web/page_template.h"
#include "web/record_access.h"
#include "web/record_queries.h"
#include "web/request_dispatcher.h"
#include "web/request_values.h"
#include "web/result_page.h"
#include "web/session_table.h"
#include "web/template_filler.h"
#include "web/web_records_context.h"
#include "web/web_request.h"
#include "web/web_session.h"

namespace kelvane::web {
namespace {

using core::TextId;

constexpr std::string_view kGradeDetailFile = "GradeDetail.dat";
// How much of a request's "file" value a log line shows.
constexpr std::size_t kLoggedFileBytes = 256;

void BadRequest(WebResponse& response) {
  response = WebResponse{};
  response.status = 400;
  response.content_type = "text/plain";
  response.body = "Bad Request";
}

// A request value as a log line shows it: control characters (a CR or LF
// would forge a line) as blanks, an oversized value cut, never
// mid-character.
std::string LoggedValue(std::string_view text) {
  std::string out(text.substr(0, std::min(text.size(), kLoggedFileBytes)));
  if (text.size() > kLoggedFileBytes) {
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
      out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "...";
  }
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = ' ';
  }
  return out;
}

// The page's audio element asks for a playable wave: browsers mark its
// requests, and the player adds "inline=1".
bool WantsPlayableWave(const WebRequest& request) {
  if (request.Param("inline") == "1") return true;
  if (const std::string* dest = request.Header("Sec-Fetch-Dest"))
    return *dest == "audio" || *dest == "video";
  return false;
}

void Log(const WebRecordsContext& context, TextId text, std::initializer_list<core::FormatArg> args,
         int level) {
  const auto texts = context.state.Texts.get();
  context.state.logs.LogWebMessage(core::FormatText((*texts)[text], args), level);
}

// The reply of a recording: the stored bytes for a download, a playable
// wave for the page's player (decoded from the nearest of `marks`' marks of
// the file). Null when the file cannot be opened.
std::shared_ptr<WebBodySource> RecordingBody(const std::filesystem::path& file, bool playable,
                                             std::string_view stored_path, DecodeMarkCache& marks,
                                             WebResponse& response) {
  if (playable && !DecodedWaveSource::IsPcmWave(file)) {
    if (auto decoded = DecodedWaveSource::Open(file, marks.For(file))) {
      response.content_type = "audio/wav";
      return decoded;
    }
  }
  auto stored = FileBodySource::Open(file);
  if (!stored) return nullptr;
  if (playable) {
    response.content_type = "audio/wav";
  } else {
    response.content_type = "application/octet-stream";
    response.AddHeader("Content-Disposition", AttachmentDisposition(stored_path));
  }
  return stored;
}

// "/play": file (the name the page shows; for the reply text and the log
// only), rid (the record ID), inline (the player's "1"). Sends the recording
// of an accessible record to a user with the play or download right.
void HandlePlay(const WebRecordsContext& context, DecodeMarkCache& marks, const WebRequest& request,
                const WebSession& session, WebResponse& response) {
  const std::string file(core::TrimText(request.Param("file")));
  const std::string rid_text(core::TrimText(request.Param("rid")));
  if (rid_text.empty()) return;
  const auto rid = ParseWholeNumber(rid_text);
  if (!rid) return BadRequest(response);
  const auto rights =
      context.sessions.Rights(static_cast<std::size_t>(session.slot), session.user_name);
  if (!rights) return;

  std::string stored_path;
  std::string resolved;
  if (rights->PlayRight == 1 || rights->DownloadRight == 1) {
    std::lock_guard lock(context.web_db_lock);
    if (const auto record = FindAccessibleRecord(context, RecordRightsOf(context, *rights), *rid)) {
      stored_path = std::string(core::TrimText(record->WaveFilePath));
      resolved = core::ResolveWaveFilePath(context.state, stored_path, 1, context.clock.now());
    }
  }
  // The file is opened and sent after WebDbLock is released.
  std::shared_ptr<WebBodySource> body;
  if (!resolved.empty())
    body = RecordingBody(resolved, WantsPlayableWave(request), stored_path, marks, response);
  if (!body) {
    response = WebResponse{};
    response.status = 404;
    response.body = "The requested URL " + HtmlEscape(file) + " was not found on this server.";
    Log(context, TextId::WebLogPlayDownloadFail, {session.user_name, LoggedValue(file)},
        core::kLogError);
    return;
  }
  response.stream = std::move(body);
  Log(context, TextId::WebLogPlayDownloadSucc, {session.user_name, LoggedValue(file)},
      core::kLogInformation);
}

// "/delete": rid (the record ID). Deletes an accessible record and then its
// recording for a user with the delete right, and shows the current result
// page again with the new count. Before any search there is no result page
// to show again: the reply is empty, as for paging and sorting.
void HandleDelete(const WebRecordsContext& context, const WebRequest& request,
                  const WebSession& session, WebResponse& response) {
  const std::string rid_text(core::TrimText(request.Param("rid")));
  if (rid_text.empty()) return;
  const auto rid = ParseWholeNumber(rid_text);
  if (!rid) return BadRequest(response);
  if (RefusedAsCrossSite(request, response)) return;
  const auto slot = static_cast<std::size_t>(session.slot);
  const auto rights = context.sessions.Rights(slot, session.user_name);
  auto search = context.sessions.Search(slot, session.user_name);
  if (!rights || !search) return;

  const core::records::RecordRights allowed = RecordRightsOf(context, *rights);
  bool deleted = false;
  if (rights->DelRight == 1) {
    std::lock_guard lock(context.web_db_lock);
    if (const auto record = FindAccessibleRecord(context, allowed, *rid)) {
      // The row goes first; its file only once the row is gone.
      if (context.call_log.DeleteCallLog(*rid) == 0) {
        deleted = true;
        const std::string file = core::ResolveWaveFilePath(
            context.state, core::TrimText(record->WaveFilePath), 1, context.clock.now());
        if (!file.empty()) {
          std::error_code ignored;
          std::filesystem::remove(file, ignored);
        }
        if (search->Searched) {
          const int count = CountMatchingCalls(
              context, core::records::WebRecordCondition(allowed, search->Condition));
          search->RecordCount = count;
          search->PageCount =
              count > 0 ? (count + WebSearchState::kPageSize - 1) / WebSearchState::kPageSize : 0;
          if (search->CurrentPage > search->PageCount) search->CurrentPage = search->PageCount;
        }
      }
    }
  }
  if (search->Searched) {
    response.body = RenderResultPage(context, session, *rights, *search, search->CurrentPage);
    if (deleted) context.sessions.SetSearch(slot, session.user_name, *search);
  }
  if (deleted) {
    Log(context, TextId::WebLogDel, {session.user_name, static_cast<std::int64_t>(*rid)},
        core::kLogAlert);
  }
}

// "/viewgrade": seqid (a call's session ID). The grading details of an
// accessible call from GradeDetail.dat in the System folder.
void HandleViewGrade(const WebRecordsContext& context, const WebRequest& request,
                     const WebSession& session, WebResponse& response) {
  const std::string seq_id(core::TrimText(request.Param("seqid")));
  if (seq_id.empty()) return;
  const auto rights =
      context.sessions.Rights(static_cast<std::size_t>(session.slot), session.user_name);
  if (!rights) return;

  const std::filesystem::path file = context.state.AppDir / core::kSystemFolder / kGradeDetailFile;
  std::vector<GradeDetailRow> rows;
  {
    std::lock_guard lock(context.web_db_lock);
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec) &&
        HasAccessibleSeqId(context, RecordRightsOf(context, *rights), seq_id)) {
      rows = ReadGradeDetail(file, seq_id);
    }
  }
  const auto texts = context.state.Texts.get();
  TemplateFiller page(TemplateText(PageTemplate::GradeDetail));
  page.FillCommon(*texts);
  // The caption stands in the title and above the table.
  page.Fill("GRADE_DETAIL_INFORMATION", (*texts)[TextId::WebGradeDetailInfo]);
  page.Fill("GRADE_DETAIL_INFORMATION", (*texts)[TextId::WebGradeDetailInfo]);
  page.Fill("NO.", (*texts)[TextId::WebNO]);
  page.Fill("CRITERION_NAME", (*texts)[TextId::WebCriterion]);
  page.Fill("CRITERION_DESC", (*texts)[TextId::WebCriterionDesc]);
  page.Fill("CRITERION_MAXSCORE", (*texts)[TextId::WebCriterionMaxScore]);
  page.Fill("CRITERION_SCORE", (*texts)[TextId::WebCriterionScore]);
  page.Fill("CRITERION_GRADE", (*texts)[TextId::WebCriterionGrade]);
  page.Fill("GRADE_DETAIL_FROM_DB", GradeDetailRowsHtml(rows, (*texts)[TextId::WebSummarize]));
  response.body = std::move(page).Take();
}

}  // namespace

void RegisterRecordFileHandlers(const WebRecordsContext& context, RequestDispatcher& dispatcher) {
  const auto bind = [&context](auto handler) {
    return [&context, handler](const WebRequest& request, const WebSession* session,
                               WebResponse& response) {
      if (session != nullptr && session->slot >= 0) handler(context, request, *session, response);
    };
  };
  // The marks of the recordings played lately live as long as the handler.
  dispatcher.Register(WebAction::Play, [&context, marks = std::make_shared<DecodeMarkCache>()](
                                           const WebRequest& request, const WebSession* session,
                                           WebResponse& response) {
    if (session != nullptr && session->slot >= 0)
      HandlePlay(context, *marks, request, *session, response);
  });
  dispatcher.Register(WebAction::Delete, bind(HandleDelete));
  dispatcher.Register(WebAction::ViewGrade, bind(HandleViewGrade));
}

}  // namespace kelvane::web
