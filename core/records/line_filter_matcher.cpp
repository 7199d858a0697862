/*
 * Collects the texts of the checked items once, in the constructor, so that each row later costs
 * one set lookup; an inactive filter fills no set and lets every row pass.
 */
#include "core/records/line_filter_matcher.h"

#include <charconv>
#include <string_view>

#include "core/config/time_texts.h"

namespace kelvane::core::records {

LineFilterMatcher::LineFilterMatcher(const LineFilter& filter)
    : active_(filter.Active()), mode_(filter.mode) {
  if (!active_) return;
  for (const LineFilterItem& item : filter.items) {
    if (item.checked) checked_.insert(item.text);
  }
}

bool LineFilterMatcher::Passes(const ACallLogInfo& record) const {
  if (!active_) return true;
  switch (mode_) {
    case LineFilterMode::kChannel: {
      // Room for a 32-bit number with its sign (11 characters), so `ec` is not looked at.
      char buf[16];
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, record.Chan);
      return checked_.contains(std::string(buf, end));
    }
    case LineFilterMode::kLineName:
      return checked_.contains(std::string(TrimText(record.LineID)));
    case LineFilterMode::kAgentName:
      return checked_.contains(std::string(TrimText(record.AgentName)));
  }
  // A mode without a case above lets no record through.
  return false;
}

}  // namespace kelvane::core::records
