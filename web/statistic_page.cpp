/*
 * Builds the HTML of the statistics form and of its result table. The form is one template, filled
 * with texts and with the channels and agents that the user's rights offer. The result is put
 * together from a head template, one line per row or a single error line, and a tail template, in
 * that order. Labels, names and errors added here pass through HtmlEscape before they reach the
 * markup.
 */
#include "web/statistic_page.h"

#include <mutex>
#include <vector>

#include "core/accounts/user_rights.h"
#include "core/config/message_texts.h"
#include "core/config/time_texts.h"
#include "core/records/channel_statistics.h"
#include "core/state/core_state.h"
#include "web/html_escape.h"
#include "web/offered_channels.h"
#include "web/page_template.h"
#include "web/record_queries.h"
#include "web/template_filler.h"
#include "web/web_records_context.h"

namespace kelvane::web {
namespace {

using core::TextId;

// The result table has eight columns.
constexpr std::string_view kErrorLine = "<tr><td colspan=8 align=center class=tdList>";

std::string Options(const std::vector<std::string>& values) {
  std::string options;
  for (const std::string& value : values) {
    // One escaped copy serves both places: inside the quoted attribute and as the visible label.
    const std::string escaped = HtmlEscape(value);
    options.append("<option value=\"").append(escaped).append("\">").append(escaped);
    options.append("</option>");
  }
  return options;
}

std::string Cell(std::string_view value) {
  std::string cell = "<td align=center valign=top class=tdList>";
  // The value is escaped here, so callers pass plain text; escaping it beforehand would show
  // entities on the page.
  cell.append(HtmlEscape(value)).append("</td>");
  return cell;
}

std::string ResultLine(std::size_t i, const core::records::TStatRes& row,
                       const core::MessageTexts& texts) {
  // The cells must follow the order of the headings that BuildStatisticResultPage fills, and their
  // number must match the colspan of kErrorLine.
  std::string line = "<tr bgcolor=";
  // Lines alternate in colour and are numbered from 1: row 0 is #f5fafa and shows 1, row 1 is
  // #ffffff and shows 2.
  line.append(i % 2 == 0 ? "#f5fafa" : "#ffffff");
  line.append("><td align=left valign=top class=tdList>").append(std::to_string(i + 1));
  line.append("</td>").append(Cell(row.Name));
  line.append(Cell(std::to_string(row.Calls)));
  line.append(Cell(std::to_string(row.Inbound)));
  line.append(Cell(std::to_string(row.Outbound)));
  line.append(Cell(std::to_string(row.Missed)));
  line.append(Cell(core::SecondsToDurationText(row.TotalSeconds, texts)));
  line.append(Cell(core::SecondsToDurationText(row.AverageSeconds, texts)));
  line.append("</tr>\n");
  return line;
}

}  // namespace

std::string BuildStatisticPage(const WebRecordsContext& context, const WebSession& session,
                               const core::AMyUserRights& rights) {
  core::CoreState& state = context.state;
  // Held to the end of the function, because `texts` and the lambda below refer into it.
  const auto texts_snapshot = state.Texts.get();
  const core::MessageTexts& texts = *texts_snapshot;
  const auto text = [&texts](TextId id) { return HtmlEscape(texts[id]); };

  TemplateFiller page(TemplateText(PageTemplate::Statistic));
  page.FillCommon(texts).FillHeader(texts, session, HeaderLinks::StatisticsForm);
  page.Fill("INPUT_NAMEPASS", text(TextId::WebSearchOption))
      .Fill("LENLARGERTHAN", text(TextId::WebLenLargerThan))
      .Fill("LENSMALLERTHAN", text(TextId::WebLenSmallerThan))
      .Fill("SECOND", text(TextId::WebSecond))
      .Fill("SECOND", text(TextId::WebSecond))
      .Fill("ALLDIRECTION", text(TextId::WebAll))
      .Fill("INBOUND", text(TextId::WebInbound))
      .Fill("OUTBOUND", text(TextId::WebOutbound))
      .Fill("MISSEDCALL", text(TextId::WebMissedCall))
      .Fill("STATISTIC", text(TextId::WebStatistic))
      .Fill("CHANNELS", text(TextId::WebChannel))
      .Fill("AGENTNAME", text(TextId::WebAgent));

  std::vector<std::string> channels;
  for (const int n : OfferedChannels(rights, state.AgentRightsMode.load(),
                                     state.ChannelTable.ChannelCount.load())) {
    // The channel number becomes both the label and the value that the form sends back.
    channels.push_back(std::to_string(n));
  }
  page.Fill("CHANNELS_SELECT_LABEL", Options(channels));

  std::vector<std::string> agents;
  {
    // The lock covers only the loading of the names and is released before the page is finished.
    std::lock_guard lock(context.web_db_lock);
    agents = LoadAgentNames(context, rights);
  }
  page.Fill("AGENTIDS_SELECT_LABEL", Options(agents));
  // Take is called on an rvalue: the filler gives up its text and must not be used afterwards.
  return std::move(page).Take();
}

std::string BuildStatisticResultPage(const core::MessageTexts& texts, const WebSession& session,
                                     std::span<const core::records::TStatRes> rows,
                                     std::string_view error) {
  const auto text = [&texts](TextId id) { return HtmlEscape(texts[id]); };
  TemplateFiller head(TemplateText(PageTemplate::StaResultHead));
  head.FillCommon(texts).FillHeader(texts, session, HeaderLinks::StatisticsForm);
  head.Fill("NO", text(TextId::WebStatNO))
      .Fill("CHANAGENT", text(TextId::WebStatChan))
      .Fill("CALLS", text(TextId::WebStatCalls))
      .Fill("INBOUNDS", text(TextId::WebStatInbounds))
      .Fill("OUTBOUNDS", text(TextId::WebStatOutbounds))
      .Fill("MISSEDS", text(TextId::WebStatMisseds))
      .Fill("LENGTH", text(TextId::WebStatLength))
      .Fill("AVGLENGTH", text(TextId::WebStatAvgLength));

  std::string page = std::move(head).Take();
  // An error takes the place of the rows, even if `rows` is not empty; with no error and no rows,
  // nothing stands between head and tail.
  if (!error.empty()) {
    page.append(kErrorLine).append(HtmlEscape(error)).append("</td></tr>\n");
  } else {
    for (std::size_t i = 0; i < rows.size(); ++i)
      page.append(ResultLine(i, rows[i], texts));
  }
  TemplateFiller tail(TemplateText(PageTemplate::StaResultTail));
  tail.FillCommon(texts);
  page.append(std::move(tail).Take());
  return page;
}

}  // namespace kelvane::web
