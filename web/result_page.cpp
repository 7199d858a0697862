/*
 * Builds the HTML page of a call search's results. RenderResultPage loads the rows of one page
 * into the search state under the web database lock, and RenderResultRows then turns that state
 * into text: a header, one row per record and the paging links, or a message in place of the rows.
 * The columns are read once and passed to both header and rows, while the user's rights decide
 * whether rows appear at all and which links each row carries. Texts come from one snapshot per
 * page, so a language change cannot mix two languages within it.
 */
#include "web/result_page.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "core/accounts/user_rights.h"
#include "core/config/column_sets.h"
#include "core/config/message_texts.h"
#include "core/state/core_state.h"
#include "web/html_escape.h"
#include "web/page_template.h"
#include "web/record_queries.h"
#include "web/session_table.h"
#include "web/template_filler.h"
#include "web/web_records_context.h"

namespace kelvane::web {

namespace {

using core::TextId;

// The optional columns of a result page, read once so that the header and
// every row agree.
struct ResultColumns {
  bool agent_id = false;
  bool agent_name = false;
  bool rings = false;
  bool caller_id = false;
  bool dialed = false;
  // Not a setting of its own: it needs the phone book switched on and at least one of the two
  // number columns shown.
  bool remote_name = false;
};

// Works on one version of the column set, so a change made meanwhile shows only on the next page.
ResultColumns ColumnsOf(const core::CoreState& state) {
  const auto set = state.MonColumnSet.get();
  ResultColumns columns;
  columns.agent_id = core::IsMonColumnShown(*set, core::mon_column::kAgentID);
  columns.agent_name = core::IsMonColumnShown(*set, core::mon_column::kAgentName);
  columns.rings = core::IsMonColumnShown(*set, core::mon_column::kRings);
  columns.caller_id = core::IsMonColumnShown(*set, core::mon_column::kCallerID);
  columns.dialed = core::IsMonColumnShown(*set, core::mon_column::kDtmf);
  columns.remote_name = state.SystemSettings.get()->FuncControl.PhoneBookEnable &&
                        (columns.caller_id || columns.dialed);
  return columns;
}

// A sortable header cell: a link that sorts by `column` in the direction
// that the placeholder ASC<direction> is filled with.
std::string HeaderCell(bool shown, int column, int direction, std::string_view caption) {
  // A hidden column gives empty text, which still has to be filled in so that its placeholder
  // disappears from the page.
  if (!shown) return {};
  std::string cell = "<td class=\"tdList\" align=\"center\"><a href=\"controlpanel?sess=sort&iCol=";
  cell += std::to_string(column);
  // Column 4 with direction 4 leaves "bAsc={%ASC4%}" in the cell; Head replaces that placeholder
  // later with the stored direction.
  cell += "&bAsc={%ASC";
  cell += std::to_string(direction);
  cell += "%}\"><b>";
  cell += caption;
  cell += "</b></a></td>";
  return cell;
}

// A row's cell of an optional column, its value escaped.
std::string RecordCell(bool shown, std::string_view value) {
  if (!shown) return {};
  std::string cell = "<td align=\"center\" class=\"tdList\">";
  cell += HtmlEscape(value);
  cell += "</td>";
  return cell;
}

// The order of the fills matters: the optional cells go in first because they bring new ASC
// placeholders, and the loop at the end fills those together with the template's own.
std::string Head(const core::MessageTexts& texts, const WebSession& session,
                 const WebSearchState& search, const ResultColumns& columns) {
  TemplateFiller page(TemplateText(PageTemplate::List1));
  // The optional cells carry direction placeholders of their own, filled
  // with the fixed ones below.
  page.Fill("AGENTID_COLHEADER_TD", HeaderCell(columns.agent_id, 11, 11, texts[TextId::WebAgentID]))
      .Fill("AGENTNAME_COLHEADER_TD", HeaderCell(columns.agent_name, 4, 4, texts[TextId::WebAgent]))
      .Fill("RINGS_COLHEADER_TD", HeaderCell(columns.rings, 12, 12, texts[TextId::WebRings]))
      .Fill("CALLERID_COLHEADER_TD",
            HeaderCell(columns.caller_id, 5, 5, texts[TextId::WebCallerID]))
      .Fill("DIALED_COLHEADER_TD", HeaderCell(columns.dialed, 6, 6, texts[TextId::WebDialed]))
      .Fill("REMOTENAME_COLHEADER_TD",
            HeaderCell(columns.remote_name, 6, 15, texts[TextId::CallerNameLabel]));
  page.FillCommon(texts).FillHeader(texts, session, HeaderLinks::ResultList);
  page.Fill("CHANNEL", texts[TextId::WebChannel])
      .Fill("DATE", texts[TextId::WebDate])
      .Fill("TIME", texts[TextId::WebTime])
      .Fill("LINE", texts[TextId::WebLine])
      .Fill("LENGTH", texts[TextId::WebLength]);
  // Slot n of SortDirections fills ASC<n>, so a direction number used in a header cell must be
  // below kSortColumns to be replaced.
  for (std::size_t n = 0; n < WebSearchState::kSortColumns; ++n) {
    page.Fill("ASC" + std::to_string(n), std::to_string(search.SortDirections[n]));
  }
  return std::move(page).Take();
}

// Builds one table row from a record; `index` is the row's place on this page and only sets the
// alternating background, beginning with the tinted one.
std::string Row(const core::MessageTexts& texts, const core::AMyUserRights& rights,
                const ResultColumns& columns, const TRecordInfo& record, std::size_t index) {
  TemplateFiller row(TemplateText(PageTemplate::RecordToAdd));
  row.Fill("BGCOLOR", index % 2 == 0 ? "#f5fafa" : "#ffffff")
      .Fill("AGENTID_RECORD_TD", RecordCell(columns.agent_id, record.AgentID))
      .Fill("AGENTNAME_RECORD_TD", RecordCell(columns.agent_name, record.AgentName))
      .Fill("RINGS_RECORD_TD",
            RecordCell(columns.rings, record.Rings > 0 ? std::to_string(record.Rings) : ""))
      .Fill("CALLERID_RECORD_TD", RecordCell(columns.caller_id, record.CallerID))
      .Fill("DIALED_RECORD_TD", RecordCell(columns.dialed, record.DTMF))
      .Fill("REMOTENAME_RECORD_TD", RecordCell(columns.remote_name, record.RemoteName))
      .Fill("DIRECTIONPIC", HtmlEscape(record.DirectionPicture))
      .Fill("DPICALT", HtmlEscape(record.DirectionText))
      .Fill("CHAN", std::to_string(record.Chan))
      .Fill("DATE", HtmlEscape(record.StartDate))
      .Fill("TIME", HtmlEscape(record.StartTime))
      .Fill("LINE", HtmlEscape(record.LineID))
      .Fill("DURATION", HtmlEscape(record.DuringTime));

  // A missed call's direction text that reads "no answer" hides its play
  // and download links.
  const bool has_voice = record.DirectionText != "no answer";
  // The steps run from the inside out: "D:\rec\a b#1.wav" loses its folder and the '#', giving "a
  // b1.wav", and is then encoded to "a%20b1.wav" for the query string.
  const std::string file = HtmlEscape(PercentEncode(LinkFileName(record.WaveFilePath)));
  const std::string rid = std::to_string(record.ID);
  std::string play;
  // Only the value 1 grants a link; any other value leaves the text empty. The same holds for the
  // download and delete links below.
  if (rights.PlayRight == 1 && has_voice) {
    play = "<a href=\"javascript:void(0);\" value=\"play?file=" + file + "&rid=" + rid +
           "\" onclick=\"PlayOwnClick()\">" + texts[TextId::WebPlay] + "</a>";
  }
  std::string download;
  // The same address as the play link, but as a plain href, which the browser follows itself
  // instead of handing it to the page's script.
  if (rights.DownloadRight == 1 && has_voice) {
    download =
        "<a href=\"play?file=" + file + "&rid=" + rid + "\">" + texts[TextId::WebDownload] + "</a>";
  }
  std::string erase;
  // Unlike the other two, this link does not depend on has_voice, so a call without a recording
  // can be deleted too.
  if (rights.DelRight == 1) {
    // The page asks before the request goes: one click must not remove a
    // call and its recording. The question rides in an attribute, escaped
    // as any text of the page, so that no translation can break the script.
    erase = "<a href=\"delete?rid=" + rid + "\" data-question=\"" +
            HtmlEscape(texts[TextId::WebConfirmDelete]) +
            "\" onclick=\"return confirm(this.getAttribute('data-question'));\">" +
            texts[TextId::WebDelete] + "</a>";
  }
  // Filled even when empty, so that a link the user may not have leaves no placeholder behind.
  row.Fill("PLAYLABEL", play).Fill("DOWNLOADLABEL", download).Fill("DELETELABEL", erase);
  return std::move(row).Take();
}

// `position` is the target put into the link: a page number or one of the words first, prev, next
// and last. `name` is what the user sees.
std::string PageLink(std::string_view position, std::string_view name) {
  TemplateFiller link(TemplateText(PageTemplate::FenyeToAdd));
  link.Fill("PAGEPOS", position).Fill("PAGENAME", name);
  return std::move(link).Take();
}

// The links to the other pages and the summary, for current page `current`.
std::string Paging(const core::MessageTexts& texts, const WebSearchState& search) {
  // Widened to long long so that adding 9 below cannot overflow an int.
  const long long current = search.CurrentPage;
  const long long count = search.PageCount;
  std::string paging;
  if (current > 1) {
    paging += PageLink("first", texts[TextId::WebFirstPage]);
    paging += PageLink("prev", texts[TextId::WebPriorPage]);
  }
  // The numbers start at 1 and run up to nine pages past the current one: on page 3 of 20 they are
  // 1 to 12, and on page 15 of 20 they are 1 to 20.
  const long long last_shown = std::min(current + 9, count);
  for (long long n = 1; n <= last_shown; ++n) {
    const std::string number = std::to_string(n);
    // The current page is shown as plain text, not as a link.
    paging += n == current ? number + " " : PageLink(number, number);
  }
  // True exactly when a later page exists, because last_shown exceeds the current page only if the
  // page count does.
  if (last_shown > current) {
    paging += PageLink("next", texts[TextId::WebNextPage]);
    paging += PageLink("last", texts[TextId::WebLastPage]);
  }
  paging += "(" + std::to_string(current) + "/" + std::to_string(count) + " total) " +
            std::to_string(search.PageSize) + "/" + texts[TextId::WebPage] + " " +
            std::to_string(search.RecordCount) + " " +
            texts[search.RecordCount <= 1 ? TextId::WebRecord : TextId::WebRecords];
  return paging;
}

std::string Tail(const core::MessageTexts& texts, PageTemplate tail) {
  TemplateFiller page(TemplateText(tail));
  page.FillCommon(texts);
  return std::move(page).Take();
}

}  // namespace

// A channel scope is enough by itself; an agent scope counts only while the agent rights mode is
// 1.
bool HasSearchRight(const core::AMyUserRights& rights, int agent_rights_mode) {
  if (rights.ChannelScope != 0) return true;
  return agent_rights_mode == 1 && rights.AgentScope != 0;
}

std::string LinkFileName(std::string_view wave_file_path) {
  // Both kinds of slash and the drive colon end the folder part, so "C:call.wav" gives "call.wav".
  // A path that ends in a separator gives an empty name.
  const std::size_t cut = wave_file_path.find_last_of("\\/:");
  const std::string_view last =
      cut == std::string_view::npos ? wave_file_path : wave_file_path.substr(cut + 1);
  std::string name;
  name.reserve(last.size());
  for (const char c : last) {
    if (c != '#') name += c;
  }
  return name;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // char may be signed; without the cast, a byte above 127 could turn into a negative index into
    // kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      // The high half of the byte comes first: a space (0x20) becomes "%20". Multi-byte characters
      // are encoded byte by byte.
      out += {'%', kHex[c >> 4], kHex[c & 0x0f]};
    }
  }
  return out;
}

std::string RenderResultRows(const core::CoreState& state, const WebSession& session,
                             const core::AMyUserRights& rights, const WebSearchState& search,
                             EmptyResultText empty_text) {
  // Keeps this version of the texts alive for as long as the reference below is used.
  const auto texts_version = state.Texts.get();
  const core::MessageTexts& texts = *texts_version;
  const ResultColumns columns = ColumnsOf(state);

  // The header's links follow the rights the page is rendered with.
  WebSession header = session;
  // Changed on a copy, so the caller's session keeps the rights it holds.
  header.rights.view_right = rights.ViewRight == 1;
  header.rights.search_scope = rights.ChannelScope != 0 || rights.AgentScope != 0;
  std::string page = Head(texts, header, search, columns);

  // The right is tested here too, so rows already in `search` are not shown to a user without it.
  // Since the mode is loaded anew, a change after the rows were read also leads to the message.
  if (search.Rows.empty() || !HasSearchRight(rights, state.AgentRightsMode.load())) {
    // The caller chooses the wording; it does not follow from which of the two conditions held.
    const TextId text = empty_text == EmptyResultText::kWithoutSearchRight
                            ? TextId::WebWithoutSearchRight
                            : TextId::WebResultIsEmpty;
    page +=
        "<tr><td colspan=8>&nbsp;</td></tr><tr height=20><td colspan=8 align=center "
        "class=tdList><font color= darkgray>";
    page += texts[text];
    page += "</td></tr>";
    // This page ends with its own template and has no paging links.
    page += Tail(texts, PageTemplate::List2);
    return page;
  }

  for (std::size_t i = 0; i < search.Rows.size(); ++i) {
    page += Row(texts, rights, columns, search.Rows[i], i);
  }
  page += TemplateText(PageTemplate::ListMid);
  page += Paging(texts, search);
  page += Tail(texts, PageTemplate::ListTail);
  return page;
}

std::string RenderResultPage(const WebRecordsContext& context, const WebSession& session,
                             const core::AMyUserRights& rights, WebSearchState& search, int page,
                             EmptyResultText empty_text) {
  // Stored as given, without a range check; a page below 1 loads no rows and so ends in the
  // message.
  search.CurrentPage = page;
  if (HasSearchRight(rights, context.state.AgentRightsMode.load())) {
    // LoadResultRows expects this lock to be held. It covers only the queries and is released
    // before the page is built, so rendering does not hold up other users of the database.
    std::lock_guard lock(context.web_db_lock);
    LoadResultRows(context, RecordRightsOf(context, rights), search, search.PageSize, page);
  } else {
    // Rows of an earlier page may still be in the state and must not outlive the right to see
    // them.
    search.Rows.clear();
  }
  return RenderResultRows(context.state, session, rights, search, empty_text);
}

}  // namespace kelvane::web
