/*
 * Turns the parameters of a search request into one search condition. The work goes group by group
 * through a small reader over the request: the time range, the texts, the number limits, the
 * directions and then three lists. Texts, limits and lists are taken from the form when their
 * check box is ticked. The user's rights are worked out as a condition of their own, whose
 * direction limits apply whatever the form says and whose channel and agent lists step in for
 * unticked boxes.
 */
#include "web/search_form.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/accounts/user_rights.h"
#include "core/config/time_texts.h"
#include "core/records/date_presets.h"
#include "web/date_preset_names.h"
#include "web/request_values.h"
#include "web/web_request.h"

namespace kelvane::web {
namespace {

using core::records::DatePreset;
using core::records::TSearchCondition;

class FormReader {
 public:
  explicit FormReader(const WebRequest& request) : request_(request) {}

  std::string Field(std::string_view name) const {
    return std::string(core::TrimText(request_.Param(name)));
  }
  bool Ticked(std::string_view name) const { return Field(name) == "1"; }
  // The whole field as a decimal number; empty when it is not one.
  std::optional<int> Number(std::string_view name) const { return ParseWholeNumber(Field(name)); }
  // The trimmed values of every parameter named exactly `name`, in order.
  template <class Keep>
  void EachValue(std::string_view name, Keep&& keep) const {
    // Walks the raw parameter list because a multiple select sends one parameter per chosen
    // option. The callback ends the walk by returning false.
    for (const WebParam& p : request_.params) {
      if (p.name != name) continue;
      if (!keep(core::TrimText(p.value))) return;
    }
  }

 private:
  // Held by reference, so a reader must not outlive its request.
  const WebRequest& request_;
};

// A field padded to two digits with leading zeros.
std::string TwoDigits(std::string text) {
  // An empty text becomes "00" and "7" becomes "07"; two or more characters pass unchanged.
  while (text.size() < 2)
    text.insert(text.begin(), '0');
  return text;
}

// "yyyy-MM-ddhh:nn:ss" from the six selects of one end of the range.
std::string RangeEnd(const FormReader& form, std::string_view side) {
  const auto field = [&](std::string_view part) {
    return form.Field(std::string(side) + std::string(part));
  };
  // With side "start" the year comes from "startyear". The parts 2024, 3, 5, 9, 7 and 0 give
  // "2024-03-0509:07:00", with nothing between day and hour.
  return field("year") + "-" + TwoDigits(field("month")) + "-" + TwoDigits(field("day")) +
         TwoDigits(field("hour")) + ":" + TwoDigits(field("minute")) + ":" +
         TwoDigits(field("second"));
}

// The list callbacks ask this after adding, so the walk ends with the value that fills the list.
bool Full(std::size_t size) {
  return size >= TSearchCondition::kMaxWebFilterItems;
}

}  // namespace

TSearchCondition ReadSearchForm(const WebRequest& request, const core::AMyUserRights& rights,
                                int agent_rights_mode, std::chrono::year_month_day today) {
  const FormReader form(request);
  TSearchCondition c;

  if (form.Ticked("checktime")) {
    c.TimeRangeOn = true;
    c.RangeStart = RangeEnd(form, "start");
    c.RangeEnd = RangeEnd(form, "end");
  }
  // Comes after the custom range on purpose: with both boxes ticked, a known preset overwrites the
  // typed ends.
  if (form.Ticked("checktime_temp")) {
    // An unknown preset leaves the custom range as it is.
    if (const auto preset = DatePresetNamed(form.Field("time_temp"))) {
      const auto period = core::records::PresetPeriod(*preset, today);
      c.TimeRangeOn = true;
      c.RangeStart = core::records::MomentText(period.from);
      c.RangeEnd = core::records::MomentText(period.to);
    }
  }

  // Texts are kept as typed, also when empty.
  c.CallerOn = form.Ticked("checkcallerid");
  if (c.CallerOn) c.CallerText = form.Field("callerid");
  c.KeysOn = form.Ticked("checkcalleeid");
  if (c.KeysOn) c.KeysText = form.Field("calleeid");
  c.AgentNameOn = form.Ticked("checkagentname");
  if (c.AgentNameOn) c.AgentNameText = form.Field("agentname");
  c.CommentOn = form.Ticked("checkcomment");
  if (c.CommentOn) c.CommentText = form.Field("comment");

  // A ticked limit whose field is not a whole number takes the fallback given here: "abc" yields 0
  // for MinRings and 100 for MaxRings.
  c.MinRingsOn = form.Ticked("checkringslargerthan");
  if (c.MinRingsOn) c.MinRings = form.Number("ringslargerthan").value_or(0);
  c.MaxRingsOn = form.Ticked("checkringssmallerthan");
  if (c.MaxRingsOn) c.MaxRings = form.Number("ringssmallerthan").value_or(100);
  c.MinLengthOn = form.Ticked("checklargerthan");
  if (c.MinLengthOn) c.MinSeconds = form.Number("lenlargerthan").value_or(0);
  c.MaxLengthOn = form.Ticked("checksmallerthan");
  if (c.MaxLengthOn) c.MaxSeconds = form.Number("lensmallerthan").value_or(-1);

  c.Inbound = form.Ticked("check_in") ? 1 : 0;
  c.Outbound = form.Ticked("check_out") ? 1 : 0;
  c.Missed = form.Ticked("check_missed") ? 1 : 0;
  c.Unknown = form.Ticked("check_unknown") ? 1 : 0;

  // The rights' own restrictions, which the ticked lists below replace.
  const TSearchCondition by_rights = core::records::RightsCondition(rights, agent_rights_mode);
  // Copied whether or not any direction box is ticked, so the form cannot lift this restriction.
  c.DirectionRightsOn = by_rights.DirectionRightsOn;
  c.CallTypes = by_rights.CallTypes;

  if (form.Ticked("checkchannels")) {
    c.ChannelFilterOn = true;
    // The ticked list replaces the one from the rights, so each number is checked against them
    // here. The filter stays on even when no value passes, which keeps that case apart from an
    // unticked box.
    form.EachValue("Channels", [&](std::string_view value) {
      const auto channel = ParseWholeNumber(value);
      if (channel && *channel >= 0 && core::IsChannelAllowed(&rights, *channel)) {
        c.Channels.push_back(*channel);
      }
      return !Full(c.Channels.size());
    });
  } else {
    c.ChannelFilterOn = by_rights.ChannelFilterOn;
    c.Channels = by_rights.Channels;
  }

  if (form.Ticked("checkagentids")) {
    c.AgentFilterOn = true;
    form.EachValue("AgentIDs", [&](std::string_view value) {
      if (!value.empty() &&
          (agent_rights_mode != 1 || core::IsAgentAllowed(&rights, value, agent_rights_mode))) {
        c.AgentNames.emplace_back(value);
      }
      return !Full(c.AgentNames.size());
    });
  } else {
    c.AgentFilterOn = by_rights.AgentFilterOn;
    c.AgentNames = by_rights.AgentNames;
  }

  // Unlike the two lists above there is no fallback: unticked, the line filter keeps its default.
  if (form.Ticked("checklineids")) {
    c.LineFilterOn = true;
    form.EachValue("LineIDs", [&](std::string_view value) {
      if (!value.empty()) c.LineNames.emplace_back(value);
      return !Full(c.LineNames.size());
    });
  }
  return c;
}

}  // namespace kelvane::web
