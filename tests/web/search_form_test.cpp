// The search form's fields, with the user's rights, into the search
// condition; the date presets seen from a fixed day.
#include "web/search_form.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/accounts/user_rights.h"
#include "web/web_request.h"

namespace kelvane::web {
namespace {

using core::records::TSearchCondition;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

// Feeds hand-built form fields to ReadSearchForm and compares the search condition it returns; no
// server or database takes part. The day is passed in as an argument, so the date presets give the
// same result whenever the tests run. The first group uses rights that set no limits and shows how
// each field is read, while the second varies the rights and shows how they narrow the lists or
// fill them in. The last two cover the cap on list lengths and the days each preset stands for.
constexpr year_month_day kToday{year(2024), month(5), day(15)};  // a Wednesday

// The parameters are a list and not a map, since a form sends a name such as "Channels" once for
// each ticked entry.
WebRequest Form(std::vector<WebParam> params) {
  WebRequest request;
  request.method = "POST";
  request.path = "/search";
  request.params = std::move(params);
  return request;
}

// Scope 1 for channels and agents adds no filter of its own, so what appears in the condition
// comes from the form alone.
core::AMyUserRights AllRights() {
  core::AMyUserRights r;
  r.ChannelScope = 1;
  r.AgentScope = 1;
  return r;
}

struct FormCase {
  const char* name;
  std::vector<WebParam> params;
  TSearchCondition expected;
};

// Starts from a default condition, so an expected value names only the fields the form should have
// changed.
TSearchCondition With(void (*change)(TSearchCondition&)) {
  TSearchCondition c;
  change(c);
  return c;
}

class SearchFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(SearchFormTest, FieldsBecomeTheCondition) {
  const FormCase& f = GetParam();
  // The whole condition is compared, so a field set by mistake fails the case just as a missing
  // one does.
  EXPECT_EQ(ReadSearchForm(Form(f.params), AllRights(), 1, kToday), f.expected);
}

// A value counts only when its own check box was sent as "1": without the box, or with "on", the
// condition keeps its defaults. An unknown preset likewise leaves the time range off.
INSTANTIATE_TEST_SUITE_P(
    Fields, SearchFormTest,
    ::testing::Values(FormCase{"nothing_ticked", {{"callerid", "12"}, {"lenlargerthan", "5"}}, {}},
                      FormCase{"custom_range_padded_without_blank",
                               {{"checktime", " 1 "},
                                {"startyear", "2024"},
                                {"startmonth", "3"},
                                {"startday", "7"},
                                {"starthour", "0"},
                                {"startminute", "5"},
                                {"startsecond", "9"},
                                {"endyear", "2024"},
                                {"endmonth", "12"},
                                {"endday", "31"},
                                {"endhour", "23"},
                                {"endminute", "59"},
                                {"endsecond", "59"}},
                               With([](TSearchCondition& c) {
                                 // The blanks around the box's " 1 " are ignored.
                                 c.TimeRangeOn = true;
                                 // Each part is padded to two digits, so month 3, day 7 and 0:5:9
                                 // become "03-07" and "00:05:09". Date and time are joined without
                                 // a blank, the form in which the range is compared later.
                                 c.RangeStart = "2024-03-0700:05:09";
                                 c.RangeEnd = "2024-12-3123:59:59";
                               })},
                      FormCase{"preset_replaces_custom_range",
                               {{"checktime", "1"},
                                {"startyear", "2020"},
                                {"checktime_temp", "1"},
                                {"time_temp", "yesterday"}},
                               With([](TSearchCondition& c) {
                                 // Both boxes are ticked, and the preset wins over the custom year
                                 // 2020. Yesterday is 14 May as seen from kToday, from its first
                                 // second to its last.
                                 c.TimeRangeOn = true;
                                 c.RangeStart = "2024-05-1400:00:00";
                                 c.RangeEnd = "2024-05-1423:59:59";
                               })},
                      FormCase{"unknown_preset_keeps_nothing",
                               {{"checktime_temp", "1"}, {"time_temp", "someday"}},
                               {}},
                      FormCase{"texts_kept_trimmed_also_empty",
                               {{"checkcallerid", "1"},
                                {"callerid", "  "},
                                {"checkcalleeid", "1"},
                                {"calleeid", " 12 "},
                                {"checkagentname", "1"},
                                {"agentname", "' OR 1=1 --"},
                                {"checkcomment", "1"},
                                {"comment", "50%_off"}},
                               With([](TSearchCondition& c) {
                                 // Two blanks are trimmed to an empty text, yet the filter stays
                                 // on. That matters because an empty caller is a search of its own
                                 // and not the same as no filter.
                                 c.CallerOn = true;
                                 c.KeysOn = true;
                                 c.KeysText = "12";
                                 c.AgentNameOn = true;
                                 // Quotes are kept as typed; reading the form does not escape or
                                 // refuse them.
                                 c.AgentNameText = "' OR 1=1 --";
                                 c.CommentOn = true;
                                 // The percent sign and underscore are also passed on unchanged,
                                 // so treating them as plain text is left to the query.
                                 c.CommentText = "50%_off";
                               })},
                      FormCase{"check_box_needs_the_value_one", {{"checkcallerid", "on"}}, {}},
                      FormCase{"numbers",
                               {{"checkringslargerthan", "1"},
                                {"ringslargerthan", "2"},
                                {"checkringssmallerthan", "1"},
                                {"ringssmallerthan", "9"},
                                {"checklargerthan", "1"},
                                {"lenlargerthan", "30"},
                                {"checksmallerthan", "1"},
                                {"lensmallerthan", "600"}},
                               With([](TSearchCondition& c) {
                                 // The four numbers all differ, so a mix-up of rings with length,
                                 // or of minimum with maximum, would be seen.
                                 c.MinRingsOn = c.MaxRingsOn = c.MinLengthOn = c.MaxLengthOn = true;
                                 c.MinRings = 2;
                                 c.MaxRings = 9;
                                 c.MinSeconds = 30;
                                 c.MaxSeconds = 600;
                               })},
                      FormCase{"defaults_for_what_is_not_a_number",
                               {{"checkringslargerthan", "1"},
                                {"ringslargerthan", "x"},
                                {"checkringssmallerthan", "1"},
                                {"ringssmallerthan", "1 OR 1=1"},
                                {"checklargerthan", "1"},
                                {"lenlargerthan", "99999999999"},
                                {"checksmallerthan", "1"},
                                {"lensmallerthan", ""}},
                               With([](TSearchCondition& c) {
                                 // A ticked filter stays on even if its number cannot be read, and
                                 // falls back to a default. A word, trailing text, a number too
                                 // large for an int and an empty value are all handled this way,
                                 // without an error.
                                 c.MinRingsOn = c.MaxRingsOn = c.MinLengthOn = c.MaxLengthOn = true;
                                 c.MinRings = 0;
                                 c.MaxRings = 100;
                                 c.MinSeconds = 0;
                                 // The upper length limit falls back to -1, unlike the lower
                                 // limits, which fall back to 0.
                                 c.MaxSeconds = -1;
                               })},
                      FormCase{"direction_boxes",
                               {{"check_in", "1"}, {"check_out", "0"}, {"check_missed", "1"}},
                               With([](TSearchCondition& c) {
                                 // A box sent as "0" counts as not ticked, so "check_out" leaves
                                 // no trace.
                                 c.Inbound = 1;
                                 c.Missed = 1;
                               })},
                      FormCase{"channels_numbers_of_zero_and_more",
                               {{"checkchannels", "1"},
                                {"Channels", "3"},
                                {"Channels", "-1"},
                                {"Channels", "0"},
                                {"Channels", "x"},
                                {"channels", "4"},
                                {"Channels", "1 OR 1=1"},
                                {"Channels", "999999"}},
                               With([](TSearchCondition& c) {
                                 // The filter goes on with the box, whatever the list then holds.
                                 c.ChannelFilterOn = true;
                                 // Zero and large numbers pass, while -1, "x" and "1 OR 1=1" are
                                 // dropped one by one without losing the rest. The 4 is missing
                                 // because it was sent as "channels": field names are matched by
                                 // case. The order sent is kept.
                                 c.Channels = {3, 0, 999999};
                               })},
                      FormCase{"agents_and_lines_non_empty",
                               {{"checkagentids", "1"},
                                {"AgentIDs", "Ann"},
                                {"AgentIDs", " "},
                                {"AgentIDs", "' OR 1=1 --"},
                                {"checklineids", "1"},
                                {"LineIDs", ""},
                                {"LineIDs", "Sales"}},
                               With([](TSearchCondition& c) {
                                 c.AgentFilterOn = true;
                                 // The blank entry is trimmed to nothing and dropped; the name
                                 // with quotes stays as it is.
                                 c.AgentNames = {"Ann", "' OR 1=1 --"};
                                 c.LineFilterOn = true;
                                 c.LineNames = {"Sales"};
                               })},
                      FormCase{
                          "ticked_lists_may_stay_empty",
                          {{"checkchannels", "1"}, {"checkagentids", "1"}, {"checklineids", "1"}},
                          With([](TSearchCondition& c) {
                            // A ticked box with no entries leaves the filter on with an empty
                            // list. This must stay distinct from a filter that is off, which would
                            // not limit the search at all.
                            c.ChannelFilterOn = c.AgentFilterOn = c.LineFilterOn = true;
                          })}),
    [](const auto& info) { return std::string(info.param.name); });

// Like FormCase, but with the user's rights and the agent rights mode chosen by the case.
struct RightsFormCase {
  const char* name;
  core::AMyUserRights rights;
  // Handed to ReadSearchForm unchanged. The cases that limit agents pass 1, the others 0.
  int agent_rights_mode;
  std::vector<WebParam> params;
  TSearchCondition expected;
};

// The counterpart of With for rights: fields not named keep their defaults.
core::AMyUserRights Rights(void (*change)(core::AMyUserRights&)) {
  core::AMyUserRights r;
  change(r);
  return r;
}

class SearchFormRightsTest : public ::testing::TestWithParam<RightsFormCase> {};

TEST_P(SearchFormRightsTest, RightsLimitTheLists) {
  const RightsFormCase& f = GetParam();
  // The day plays no part in these cases, as none of them sends a date field.
  EXPECT_EQ(ReadSearchForm(Form(f.params), f.rights, f.agent_rights_mode, kToday), f.expected);
}

// Scope 2 limits the user to the channels listed, unlike scope 1 in AllRights.
void Channels3And5(core::AMyUserRights& r) {
  r.ChannelScope = 2;
  r.Channels = {3, 5};
}

// A ticked list is cut down to what the rights allow, and an unticked one is replaced by the
// allowed list. If nothing ticked is allowed, as with channel 7, the filter stays on with an empty
// list and does not fall back to channels 3 and 5.
INSTANTIATE_TEST_SUITE_P(
    Rights, SearchFormRightsTest,
    ::testing::Values(RightsFormCase{"ticked_channels_within_the_list",
                                     Rights([](core::AMyUserRights& r) { Channels3And5(r); }),
                                     0,
                                     {{"checkchannels", "1"},
                                      {"Channels", "3"},
                                      {"Channels", "7"},
                                      {"Channels", "0"},
                                      {"Channels", "-1"},
                                      {"Channels", "999999"}},
                                     With([](TSearchCondition& c) {
                                       c.ChannelFilterOn = true;
                                       // Only 3 is in the user's list. Channels 0 and 999999,
                                       // accepted under AllRights, are dropped here.
                                       c.Channels = {3};
                                     })},
                      RightsFormCase{"ticked_channel_outside_the_list_leaves_none",
                                     Rights([](core::AMyUserRights& r) { Channels3And5(r); }),
                                     0,
                                     {{"checkchannels", "1"}, {"Channels", "7"}},
                                     With([](TSearchCondition& c) { c.ChannelFilterOn = true; })},
                      RightsFormCase{"unticked_channels_fall_back_to_the_list",
                                     Rights([](core::AMyUserRights& r) { Channels3And5(r); }),
                                     0,
                                     {{"Channels", "7"}},
                                     With([](TSearchCondition& c) {
                                       // The form did not tick the box, so its channel 7 is
                                       // ignored and the filter is switched on by the rights.
                                       // Without this, leaving the box empty would open the search
                                       // to channels outside the list.
                                       c.ChannelFilterOn = true;
                                       c.Channels = {3, 5};
                                     })},
                      RightsFormCase{"forbidden_agents_dropped",
                                     Rights([](core::AMyUserRights& r) {
                                       // Channels are left unlimited so that the agent list is the
                                       // only restriction in the result.
                                       r.ChannelScope = 1;
                                       r.AgentScope = 2;
                                       r.Agents = {"Ann", "Bob"};
                                     }),
                                     1,
                                     {{"checkagentids", "1"},
                                      {"AgentIDs", "Bob"},
                                      {"AgentIDs", "Eve"},
                                      {"AgentIDs", "ann"},
                                      {"AgentIDs", "' OR 1=1 --"}},
                                     With([](TSearchCondition& c) {
                                       c.AgentFilterOn = true;
                                       // Names are compared by case, so "ann" is refused although
                                       // "Ann" is allowed. "Eve" and the text with quotes are not
                                       // in the list either.
                                       c.AgentNames = {"Bob"};
                                     })},
                      RightsFormCase{"unticked_agents_fall_back_to_the_list",
                                     Rights([](core::AMyUserRights& r) {
                                       r.ChannelScope = 1;
                                       r.AgentScope = 2;
                                       r.Agents = {"Ann"};
                                     }),
                                     1,
                                     {},
                                     With([](TSearchCondition& c) {
                                       // The same fallback as for channels: an empty form still
                                       // ends up limited to the allowed agent.
                                       c.AgentFilterOn = true;
                                       c.AgentNames = {"Ann"};
                                     })},
                      RightsFormCase{"direction_rights_from_the_session_not_the_form",
                                     Rights([](core::AMyUserRights& r) {
                                       r.ChannelScope = 1;
                                       // With AllDirections at 0 the single directions count, and
                                       // just the outbound one is granted.
                                       r.AllDirections = 0;
                                       r.Outbound = 1;
                                     }),
                                     0,
                                     {{"check_in", "1"}},
                                     With([](TSearchCondition& c) {
                                       // The form's wish and the right are kept side by side and
                                       // not merged. Ticking incoming sets Inbound but adds
                                       // nothing to CallTypes, which holds only the 1 that the
                                       // outbound right gives.
                                       c.Inbound = 1;
                                       c.DirectionRightsOn = true;
                                       c.CallTypes = {1};
                                     })}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps a huge form from growing the condition, and the query made from it, without limit.
TEST(SearchFormLimitsTest, TenThousandValuesKeepAHundred) {
  std::vector<WebParam> params{
      {"checkchannels", "1"}, {"checkagentids", "1"}, {"checklineids", "1"}};
  // Sends 10000 values for each of the three lists, mixed together, so each list has to be counted
  // on its own.
  for (int i = 0; i < 10000; ++i) {
    params.push_back({"Channels", std::to_string(i + 1)});
    params.push_back({"AgentIDs", "a" + std::to_string(i)});
    params.push_back({"LineIDs", "l" + std::to_string(i)});
  }
  const auto c = ReadSearchForm(Form(params), AllRights(), 1, kToday);
  // Fatal on purpose: front() and back() below need a list that is not empty.
  ASSERT_EQ(c.Channels.size(), TSearchCondition::kMaxWebFilterItems);
  EXPECT_EQ(c.Channels.front(), 1);
  // The first hundred are kept and the rest ignored. Channels count from 1, so the last one kept
  // is 100.
  EXPECT_EQ(c.Channels.back(), 100);
  EXPECT_EQ(c.AgentNames.size(), TSearchCondition::kMaxWebFilterItems);
  EXPECT_EQ(c.LineNames.size(), TSearchCondition::kMaxWebFilterItems);
  // Line names count from 0, so the hundredth is "l99".
  EXPECT_EQ(c.LineNames.back(), "l99");
}

// `start` and `end` are dates alone; the test adds the times of day.
struct PresetCase {
  year_month_day today;
  const char* preset;
  const char* start;
  const char* end;
};

class SearchFormPresetTest : public ::testing::TestWithParam<PresetCase> {};

TEST_P(SearchFormPresetTest, PresetGivesWholeDays) {
  const PresetCase& p = GetParam();
  // Sends only the preset's box and name, so the range cannot come from custom date fields.
  const auto c = ReadSearchForm(Form({{"checktime_temp", "1"}, {"time_temp", p.preset}}),
                                AllRights(), 1, p.today);
  EXPECT_TRUE(c.TimeRangeOn);
  // The range runs from the first second of the first day to the last second of the last, joined
  // without a blank as in a custom range.
  EXPECT_EQ(c.RangeStart, std::string(p.start) + "00:00:00");
  EXPECT_EQ(c.RangeEnd, std::string(p.end) + "23:59:59");
}

// A Sunday is the test for where a week begins: it must close the week that started on Monday 3
// June, not open a new one.
constexpr year_month_day kSunday{year(2024), month(6), day(9)};
// From January, the previous month and quarter both lie in the year before.
constexpr year_month_day kJanuary{year(2024), month(1), day(20)};
// The day after 29 February, so both "yesterday" and "lastmonth" have to know the leap year.
constexpr year_month_day kLeapMarch{year(2024), month(3), day(1)};

// Weeks run from Monday to Sunday, and a current period is given in full, beyond today: on
// Wednesday 15 May "thisweek" ends on the 19th and "thisquarter" on 30 June. From 20 January 2024
// "lastquarter" is October to December 2023.
INSTANTIATE_TEST_SUITE_P(
    Presets, SearchFormPresetTest,
    ::testing::Values(PresetCase{kToday, "today", "2024-05-15", "2024-05-15"},
                      PresetCase{kLeapMarch, "yesterday", "2024-02-29", "2024-02-29"},
                      PresetCase{kToday, "thisweek", "2024-05-13", "2024-05-19"},
                      PresetCase{kSunday, "thisweek", "2024-06-03", "2024-06-09"},
                      PresetCase{kSunday, "lastweek", "2024-05-27", "2024-06-02"},
                      PresetCase{kToday, "thismonth", "2024-05-01", "2024-05-31"},
                      PresetCase{kLeapMarch, "lastmonth", "2024-02-01", "2024-02-29"},
                      PresetCase{kToday, "thisquarter", "2024-04-01", "2024-06-30"},
                      PresetCase{kJanuary, "lastquarter", "2023-10-01", "2023-12-31"},
                      PresetCase{kJanuary, "lastmonth", "2023-12-01", "2023-12-31"},
                      PresetCase{kToday, "thisyear", "2024-01-01", "2024-12-31"},
                      PresetCase{kToday, "lastyear", "2023-01-01", "2023-12-31"}));

}  // namespace
}  // namespace kelvane::web
