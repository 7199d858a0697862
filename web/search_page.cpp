/*
 * Builds the HTML of the search form by filling the placeholders of a page template. Fixed words
 * come from the message texts and the date-preset captions from the language file, while the
 * optional rows depend on which monitor columns are shown. The channel, line and agent lists are
 * built as option strings from the user's rights and put in last. Parts that are not shown are
 * filled with an empty string, so that their placeholders disappear. The field names written here
 * must match the ones ReadSearchForm asks for.
 */
#include "web/search_page.h"

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/accounts/user_rights.h"
#include "core/config/column_sets.h"
#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/config/message_texts.h"
#include "core/config/time_texts.h"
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
namespace mon = core::mon_column;

// The line names offered at most.
constexpr std::size_t kMaxLineOptions = 100;

// The date presets: placeholder, the desktop search page's menu item, and
// the caption when the language file has none.
struct PresetCaption {
  // The views point at string literals, which live as long as the program.
  std::string_view placeholder;
  std::string_view node;
  std::string_view english;
};
// The index ties this table to the result of PresetCaptions: entry i there is filled in under
// placeholder i here. A new preset therefore needs the size 10 changed in both places.
constexpr std::array<PresetCaption, 10> kPresetCaptions{{
    {"TODAY", "NodeToday", "today"},
    {"YESTERDAY", "NodeYesterday", "yesterday"},
    {"THISWEEK", "NodeThisWeek", "this week"},
    {"LASTWEEK", "NodeLastWeek", "last week"},
    {"THISMONTH", "NodeThisMonth", "this month"},
    {"LASTMONTH", "NodeLastMonth", "last month"},
    {"THISQUARTER", "NodeThisQuarter", "this quarter"},
    {"LASTQUARTER", "NodeLastQuarter", "last quarter"},
    {"THISYEAR", "NodeThisYear", "this year"},
    {"LASTYEAR", "NodeLastYear", "last year"},
}};

// The captions of the desktop search page's date-preset menu in the
// current language file; the English words where it has none.
std::array<std::string, 10> PresetCaptions(const core::CoreState& state) {
  std::array<std::string, 10> captions;
  // The English words go in first, so each early return below still hands back a full set.
  for (std::size_t i = 0; i < captions.size(); ++i)
    captions[i] = std::string(kPresetCaptions[i].english);
  const std::string lang = state.SystemSettings.get()->CommonInfo.LangName;
  if (lang.empty()) return captions;
  core::TLanguageFile language;
  if (!language.SetFileName(state.AppDir / core::kLangFolder / (lang + ".ini"))) return captions;
  for (const core::FormLine& line : language.FormSection("TSearchRecFrame")) {
    // An empty caption in the file is skipped, so that it does not blank out the English word.
    if (line.property != "Caption" || line.value.empty()) continue;
    for (std::size_t i = 0; i < captions.size(); ++i) {
      // A line with component "NodeToday", property "Caption" and value "heute" sets captions[0]
      // to "heute". If a component occurs twice, the later line wins.
      if (line.component == kPresetCaptions[i].node) captions[i] = line.value;
    }
  }
  return captions;
}

// A row of a check box that shows its text field.
std::string TextRow(std::string_view box, std::string_view field, std::string_view caption,
                    std::string_view size) {
  // The id passed to ShowInputs and the id of the span are built from the same field name:
  // "callerid" gives "calleridrow" in both. If they differed, the box could not find its hidden
  // field. The value "1" is what FormReader::Ticked compares with.
  std::string row = "<tr><td><input type=\"checkbox\" name=\"";
  row.append(box).append("\" value=\"1\" onclick=\"ShowInputs(this, '").append(field);
  row.append("row')\">").append(caption).append("</td>\n<td><span id=\"").append(field);
  row.append("row\" style=\"display: none;\"><input type=\"text\" name=\"").append(field);
  row.append("\" size=\"").append(size).append("\"");
  // The size is compared as text. The ring limits are the rows that pass "6", and they also get
  // the cap on typed characters.
  if (size == "6") row.append(" maxlength=\"6\"");
  row.append("></span></td></tr>");
  return row;
}

// One row with four boxes and no text fields. Each box sends "1" under its own name, and a box
// left unticked sends nothing, which ReadSearchForm stores as 0.
std::string DirectionRow(const core::MessageTexts& texts) {
  std::string row = "<tr><td colspan=\"2\">";
  const std::array<std::pair<std::string_view, TextId>, 4> boxes{
      {{"check_in", TextId::WebInbound},
       {"check_out", TextId::WebOutbound},
       {"check_missed", TextId::WebMissedCall},
       {"check_unknown", TextId::ColCallUnknown}}};
  for (const auto& [name, text] : boxes) {
    row.append("<input type=\"checkbox\" name=\"").append(name).append("\" value=\"1\">");
    row.append(texts[text]).append(" ");
  }
  row.append("</td></tr>");
  return row;
}

// The non-empty line names of `channels`, in their order, at most
// kMaxLineOptions; the channel table is locked only for the copy.
std::vector<std::string> LineNames(core::CoreState& state, const std::vector<int>& channels) {
  std::vector<std::string> names;
  std::lock_guard lock(state.ChannelTableLock);
  for (const int n : channels) {
    // Counts the names kept, not the channels visited, so channels without a line name do not use
    // up the limit.
    if (names.size() >= kMaxLineOptions) break;
    // Channel numbers start at 1 and rows at 0, so channel 5 reads rows[4]. The caller read the
    // channel count before this lock was taken, so each index is checked again under it.
    if (!state.ChannelTable.in_range(n - 1)) continue;
    const std::string_view name = core::TrimText(state.ChannelTable.rows[n - 1].LinePro.LineName);
    // The name is only a view, so its text is copied into the list while the lock is still held.
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

std::string TextOptions(const std::vector<std::string>& values) {
  std::string options;
  for (const std::string& value : values) {
    // One escaped copy serves both the attribute and the visible text. The browser decodes the
    // attribute, so the form sends back the original name.
    const std::string escaped = HtmlEscape(value);
    options.append("<option value=\"").append(escaped).append("\">").append(escaped);
    options.append("</option>");
  }
  return options;
}

// A table cell with a check box above a multiple select. The browser sends one `select` parameter
// per chosen option, and ReadSearchForm looks at them only when `box` is ticked. The options are
// inserted as they are, so they must already be finished, escaped HTML.
std::string ListBlock(std::string_view box, std::string_view caption, std::string_view select,
                      std::string_view width, const std::string& options) {
  std::string cell = "<td><input type=\"checkbox\" name=\"";
  cell.append(box).append("\" value=\"1\">").append(caption).append("<br>\n<select name=\"");
  cell.append(select).append("\" multiple size=\"26\" style=\"width: ").append(width);
  cell.append("px;\">").append(options).append("</select></td>");
  return cell;
}

}  // namespace

std::string BuildSearchPage(const WebRecordsContext& context, const WebSession& session,
                            const core::AMyUserRights& rights) {
  core::CoreState& state = context.state;
  // The snapshot must stay in scope to the end of the function, because `texts` refers into it.
  const auto texts_snapshot = state.Texts.get();
  const core::MessageTexts& texts = *texts_snapshot;
  const int agent_rights_mode = state.AgentRightsMode.load();

  TemplateFiller page(TemplateText(PageTemplate::Search));
  page.FillCommon(texts).FillHeader(texts, session, HeaderLinks::Search);
  page.Fill("INPUT_NAMEPASS", texts[TextId::WebSearchOption])
      .Fill("SEARCH", texts[TextId::WebSearch])
      .Fill("TIME", texts[TextId::WebTime])
      .Fill("DATE_TEMPLET", texts[TextId::WebDateTemplet])
      .Fill("COMMENT", texts[TextId::WebComment])
      .Fill("LENLARGERTHAN", texts[TextId::WebLenLargerThan])
      .Fill("LENSMALLERTHAN", texts[TextId::WebLenSmallerThan])
      .Fill("CHANNELS", texts[TextId::WebChannel]);
  // The two date rows carry each word once; the length rows add "seconds" twice.
  for (int i = 0; i < 2; ++i) {
    page.Fill("YEAR", texts[TextId::WebYear])
        .Fill("MONTH", texts[TextId::WebMonth])
        .Fill("DAY", texts[TextId::WebDay])
        .Fill("HOUR", texts[TextId::WebHour])
        .Fill("MINUTE", texts[TextId::WebMinute]);
  }
  // Four fills are needed: one for each of the two date rows and one for each of the two length
  // rows.
  for (int i = 0; i < 4; ++i)
    page.Fill("SECOND", texts[TextId::WebSecond]);

  const auto captions = PresetCaptions(state);
  // Captions may come from the language file, so they are escaped like other data.
  for (std::size_t i = 0; i < captions.size(); ++i)
    page.Fill(kPresetCaptions[i].placeholder, HtmlEscape(captions[i]));

  const bool caller_shown = state.IsMonColumnShown(mon::kCallerID);
  // Either agent column is enough to offer both the agent text row and the agent list.
  const bool agent_shown =
      state.IsMonColumnShown(mon::kAgentID) || state.IsMonColumnShown(mon::kAgentName);
  const bool line_shown = state.IsMonColumnShown(mon::kLineName);
  // The caller column decides more than its own row: the two ring limits and the direction boxes
  // below are shown or dropped with it.
  page.Fill("CALLERID_TR",
            caller_shown ? TextRow("checkcallerid", "callerid", texts[TextId::WebCallerID], "30")
                         : std::string());
  page.Fill("DIALED_TR", state.IsMonColumnShown(mon::kDtmf)
                             ? TextRow("checkcalleeid", "calleeid", texts[TextId::WebDialed], "30")
                             : std::string());
  page.Fill("AGENT_TR", agent_shown
                            ? TextRow("checkagentname", "agentname", texts[TextId::WebAgent], "30")
                            : std::string());
  page.Fill("RINGSLARGERTHAN_TR", caller_shown
                                      ? TextRow("checkringslargerthan", "ringslargerthan",
                                                texts[TextId::WebRingsLargerThanOrEqual], "6")
                                      : std::string());
  page.Fill("RINGSSMALLERTHAN_TR", caller_shown
                                       ? TextRow("checkringssmallerthan", "ringssmallerthan",
                                                 texts[TextId::WebRingsSmallerThanOrEqual], "6")
                                       : std::string());
  page.Fill("DIRECTION_TR", caller_shown ? DirectionRow(texts) : std::string());

  // This one list feeds both the channel select and the line names, so the lines offered belong to
  // channels that are offered too.
  const std::vector<int> channels =
      OfferedChannels(rights, agent_rights_mode, state.ChannelTable.ChannelCount.load());
  std::string channel_options;
  for (const int n : channels) {
    const std::string number = std::to_string(n);
    channel_options.append("<option value=\"").append(number).append("\">").append(number);
    channel_options.append("</option>");
  }
  page.Fill("CHANNELS_SELECT_LABEL", channel_options);

  // Starts from the full table and loses one for each list cell left out: 3 without the line list,
  // 2 without both lists. The button's row thus stays as wide as the cells above it.
  int colspan = 4;
  if (line_shown) {
    page.Fill("LINEIDS_CONDITION_LABEL",
              ListBlock("checklineids", texts[TextId::WebLine], "LineIDs", "150",
                        TextOptions(LineNames(state, channels))));
  } else {
    page.Fill("LINEIDS_CONDITION_LABEL", "");
    --colspan;
  }
  if (agent_shown) {
    std::vector<std::string> agents;
    {
      // Held only while the names are loaded; the HTML is built after its release. When no agent
      // column is shown, neither the lock nor the query is needed.
      std::lock_guard lock(context.web_db_lock);
      agents = LoadAgentNames(context, rights);
    }
    page.Fill("AGENTIDS_CONDITION_LABEL", ListBlock("checkagentids", texts[TextId::WebAgent],
                                                    "AgentIDs", "100", TextOptions(agents)));
  } else {
    page.Fill("AGENTIDS_CONDITION_LABEL", "");
    --colspan;
  }
  page.Fill("SEARCH_BUTTON_COLSPAN", std::to_string(colspan));
  // Take is called on the moved filler, so `page` must not be used after this.
  return std::move(page).Take();
}

}  // namespace kelvane::web
