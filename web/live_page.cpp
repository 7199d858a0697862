/*
 * Builds the live channel page as one string: the filled head template, a table row per permitted
 * channel, then the tail template. Build first gets the texts, columns and settings, and
 * CopyChannels takes the channel data in a single hold of the table lock. The rows are formatted
 * from that copy after the lock is released, so slow text work does not hold up other users of the
 * table. The column list drives both the header and the cells, which keeps them in step.
 */
#include "web/live_page.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "core/accounts/user_rights.h"
#include "core/config/message_texts.h"
#include "core/state/core_state.h"
#include "core/views/channel_row.h"
#include "platform/clock.h"
#include "web/html_escape.h"
#include "web/page_template.h"
#include "web/template_filler.h"
#include "web/web_session.h"

namespace kelvane::web {
namespace {

using core::TextId;

// The channels of the page with the paused flag of their box, copied in one
// hold of the lock.
struct ChannelCopy {
  std::vector<core::AChanInfo> channels;
  std::vector<bool> paused;
};

ChannelCopy CopyChannels(core::CoreState& state, int count) {
  ChannelCopy copy;
  // Room is reserved before the lock is taken, so that neither vector has to grow while it is
  // held.
  copy.channels.reserve(static_cast<std::size_t>(count));
  copy.paused.reserve(static_cast<std::size_t>(count));
  std::lock_guard lock(state.ChannelTableLock);
  // The board count is capped at the array size, so the index test below also keeps the access
  // inside the array.
  const int boards = std::min(state.BoardTable.BoardCount.load(), core::kMaxBoards);
  for (int i = 0; i < count; ++i) {
    const core::AChanInfo& ch = state.ChannelTable.rows[static_cast<std::size_t>(i)];
    copy.channels.push_back(ch);
    // A channel without a valid board index counts as not paused.
    const bool paused = ch.BoardIndex >= 0 && ch.BoardIndex < boards &&
                        !state.BoardTable.rows[static_cast<std::size_t>(ch.BoardIndex)].DevEnable;
    copy.paused.push_back(paused);
  }
  return copy;
}

// One header cell per shown column; the width is shared out of 90% and the
// last cell takes what is left.
std::string ColumnHeader(std::span<const core::AColumnInfo> shown) {
  std::string cells;
  // Whole-number division, with the empty case kept away from a division by zero. Four columns
  // give 90 / 4 = 22, so three cells get 22% and the last has no width of its own.
  const std::string width = shown.empty() ? "0" : std::to_string(90 / shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    cells += "<td style=\"padding-bottom: 5px;\"";
    if (i + 1 < shown.size()) cells += " width=" + width + "%";
    cells += " align=center>&nbsp;<b>";
    cells += HtmlEscape(shown[i].Caption);
    cells += "</b>&nbsp;</td>";
  }
  return cells;
}

std::string_view LineStateText(const core::AChanInfo& ch, const core::MessageTexts& texts) {
  switch (ch.LineState) {
    case core::line_state::kOnHook:
      // An on-hook line with an incoming call is shown as ringing.
      return texts[ch.Incoming ? TextId::WebRinging : TextId::WebOnhook];
    case core::line_state::kOffHook:
      return texts[TextId::WebOffhook];
    case core::line_state::kOffline:
      return texts[TextId::WebOffline];
    default:
      // An unlisted state leaves the picture's text empty.
      return {};
  }
}

void AppendRow(std::string& out, int number, const core::AChanInfo& ch, const core::ChannelRow& row,
               std::span<const core::AColumnInfo> shown, const core::MessageTexts& texts) {
  // `number` counts the rows written, not the channels, so the two colours still alternate when
  // channels in between are left out.
  out += number % 2 == 0 ? "<tr bgcolor=#f5fafa>" : "<tr bgcolor=#ffffff>";
  out += "<td align=left valign=top class=tdList><img src=\"chanpic";
  out += std::to_string(row.Image);
  out += ".bmp\" alt=\"";
  out += HtmlEscape(LineStateText(ch, texts));
  out += "\" border=0></td>";
  for (const core::AColumnInfo& column : shown) {
    out += "<td align=center valign=top class=tdList>";
    // The column's Id is its index in row.Cells. An Id outside that range still gets an empty
    // cell, so later columns stay under their headers.
    if (column.Id >= 0 && static_cast<std::size_t>(column.Id) < row.Cells.size())
      out += HtmlEscape(row.Cells[static_cast<std::size_t>(column.Id)]);
    out += "</td>";
  }
  out += "</tr>\n";
}

}  // namespace

LivePage::LivePage(core::CoreState& state, const platform::Clock& clock)
    : state_(state), clock_(clock) {}

std::string LivePage::Build(const WebSession& session, const core::AMyUserRights& rights) const {
  const auto texts = state_.Texts.get();
  const auto columns = state_.MonColumnSet.get();
  const auto settings = state_.SystemSettings.get();
  // `shown` is only a view, so `columns` has to be held for as long as it is used.
  const std::span<const core::AColumnInfo> shown = columns->ShownColumns();

  TemplateFiller head(TemplateText(PageTemplate::DevStateList1));
  head.FillCommon(*texts)
      .FillHeader(*texts, session, HeaderLinks::ResultList)
      .Fill("COLHEADER", ColumnHeader(shown));
  std::string page = std::move(head).Take();

  // Keeps every index below within the channel array and the page limit: a count of 300 gives at
  // most 260 rows, and a negative one gives none.
  const int count =
      std::clamp(state_.ChannelTable.ChannelCount.load(), 0, std::min(kRows, core::kMaxChannels));
  const ChannelCopy copy = CopyChannels(state_, count);
  const core::ChannelRowOptions options{settings->CommonInfo.AppFuncType,
                                        settings->ViewStyle.VoxValueVisible};
  // One clock reading serves all rows, so they describe the same moment.
  const core::DateTime now = clock_.now();
  core::ChannelRow row;
  int shown_rows = 0;
  for (int i = 0; i < count; ++i) {
    // Caller IDs and dialled digits are shown only of the user's channels.
    if (!core::IsChannelAllowed(&rights, i + 1)) continue;
    const auto at = static_cast<std::size_t>(i);
    core::BuildChannelRow(row, i, copy.channels[at], copy.paused[at], now, options, *texts);
    AppendRow(page, shown_rows++, copy.channels[at], row, shown, *texts);
  }

  TemplateFiller tail(TemplateText(PageTemplate::List2));
  tail.FillCommon(*texts);
  page += std::move(tail).Take();
  return page;
}

}  // namespace kelvane::web
