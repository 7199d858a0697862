/*
 * Exercises the user rights in their three forms: the ticks of an editor, the text columns of a
 * user row, and the decoded rights of a web user. Ticks are encoded into columns and read back,
 * rows are turned into list cells or web rights, and those rights then answer whether a channel or
 * agent is allowed. An agent mode of 0 runs through these tests and takes agent rights out of
 * play. The cases also fix how damaged or partly filled columns are read.
 */
#include "core/accounts/user_rights.h"

#include <gtest/gtest.h>

namespace kelvane::core {
namespace {

// Ticks with `channels` channel items and the agent items Ann, Bob (plus the
// "all" items), nothing ticked but the four directions.
RightsTicks Blank(int channels = 5) {
  // Item 0 of both lists is the "all" item, so channel n sits at index n and the channel list is
  // one longer than the count.
  RightsTicks t;
  t.Channels.assign(channels + 1, false);
  t.AgentItems = {"All", "Ann", "Bob"};
  t.Agents.assign(3, false);
  return t;
}

TEST(UserRights, EditorTicksBecomeTheirColumns) {
  struct Case {
    const char* what;
    RightsTicks ticks;
    int agent_mode;
    RightsColumns expected;
  };
  RightsTicks admin = Blank();  // every other box as a limited user would have it
  admin.Admin = true;
  admin.Search = true;
  admin.Channels[2] = true;
  admin.Directions = {true, false, false, false};
  RightsTicks two_five = Blank();
  two_five.Search = true;
  two_five.Channels[2] = two_five.Channels[5] = true;
  two_five.PlayFile = true;
  // Without the search tick the channels, agents, file rights and directions are dropped; the view
  // right alone survives.
  RightsTicks no_search = Blank();
  no_search.ViewChannels = true;
  no_search.Channels[0] = no_search.Agents[0] = true;
  no_search.PlayFile = no_search.DownloadFile = no_search.DelFile = true;
  no_search.Directions = {true, false, true, false};
  RightsTicks inbound_missed = Blank();
  inbound_missed.Search = true;
  inbound_missed.Directions = {true, false, true, false};
  inbound_missed.DownloadFile = inbound_missed.DelFile = true;
  RightsTicks none = Blank();
  none.Search = true;
  // No direction at all is written out as "0000", because an empty column already stands for the
  // usual four ticks.
  none.Directions = {false, false, false, false};
  none.PlayFile = none.DownloadFile = true;
  RightsTicks all = Blank();
  all.Search = true;
  // The "all" item wins over single items ticked beside it, so the columns read "all" and not "3"
  // or "Ann".
  all.Channels[0] = all.Channels[3] = true;
  all.Agents[0] = all.Agents[1] = true;
  RightsTicks agents = Blank();
  agents.Search = true;
  agents.Agents[1] = agents.Agents[2] = true;

  // Expected columns run: admin, view, channels, play, delete, agents, directions. The play column
  // holds "1" for play, "2" for download and "yes" for both. An administrator gets full columns
  // whatever else is ticked.
  const Case cases[] = {
      {"administrator", admin, 1, {1, "yes", "all", "yes", "yes", "all", "all"}},
      {"channels 2 and 5, play only", two_five, 1, {0, "", "2|5", "1", "", "", ""}},
      {"no search right", no_search, 1, {0, "yes", "", "", "", "", ""}},
      {"inbound and missed", inbound_missed, 1, {0, "", "", "2", "yes", "", "1010"}},
      {"no direction", none, 1, {0, "", "", "yes", "", "", "0000"}},
      {"all items", all, 1, {0, "", "all", "", "", "all", ""}},
      {"agents listed", agents, 1, {0, "", "", "", "", "Ann|Bob", ""}},
      {"agents without agent rights", agents, 0, {0, "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeRights(c.ticks, c.agent_mode), c.expected);
  }
}

TEST(UserRights, ColumnsReadBackIntoTicks) {
  struct Case {
    const char* what;
    UserRow row;
    int agent_mode;
    bool readable;
    RightsTicks expected;
  };
  // Builds the expectation from Blank, so a case names just what differs from an empty account
  // with four directions.
  auto ticks = [](auto change) {
    RightsTicks t = Blank();
    change(t);
    return t;
  };
  const auto row = [](std::string search, std::string search2, std::string play = "",
                      std::string reserve = "") {
    UserRow r;
    r.SearchRight = std::move(search);
    r.SearchRight2 = std::move(search2);
    r.PlayRight = std::move(play);
    r.ReserveStr = std::move(reserve);
    return r;
  };
  UserRow admin = row("all", "all", "yes", "all");
  admin.Admin = 1;
  admin.ViewRight = " yes ";
  admin.DelRight = "yes";

  // The search tick has no column of its own; it follows from a filled channel or agent column.
  // Blanks and a bar at the end are ignored, and channel 9 of five is dropped. A 0 in the list
  // does not tick the "all" item. Directions not four characters long leave the four ticks as they
  // were, while an item that is no number makes the row unreadable.
  const Case cases[] = {
      {"administrator", admin, 1, true, ticks([](RightsTicks& t) {
         t.Admin = t.ViewChannels = t.Search = t.PlayFile = t.DownloadFile = t.DelFile = true;
         t.Channels[0] = t.Agents[0] = true;
       })},
      {"a bar at the end", row("3|", "", "1"), 1, true, ticks([](RightsTicks& t) {
         t.Search = t.PlayFile = true;
         t.Channels[3] = true;
       })},
      {"a channel above the count", row(" 2 | 9 |0", "", "2", "1010"), 1, true,
       ticks([](RightsTicks& t) {
         t.Search = t.DownloadFile = true;
         t.Channels[2] = true;
         t.Directions = {true, false, true, false};
       })},
      {"no direction", row("1", "", "", "0000"), 1, true, ticks([](RightsTicks& t) {
         t.Search = true;
         t.Channels[1] = true;
         t.Directions = {false, false, false, false};
       })},
      {"directions of another length", row("1", "", "x", "101"), 1, true, ticks([](RightsTicks& t) {
         t.Search = true;
         t.Channels[1] = true;
       })},
      {"agents only", row("", "Bob|Carl|Ann"), 1, true, ticks([](RightsTicks& t) {
         t.Search = true;
         t.Agents[1] = t.Agents[2] = true;
       })},
      {"agents not read without agent rights", row("", "Bob"), 0, true, Blank()},
      {"nothing", row("", ""), 1, true, Blank()},
      {"a channel item that is no number", row("3|x", ""), 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RightsTicks read = Blank();
    // Bob's tick must vanish when the row does not name him, which shows that ReadRights clears
    // the list before filling it.
    read.Agents[2] = true;  // a tick left from an earlier account
    ASSERT_EQ(ReadRights(c.row, c.agent_mode, read), c.readable);
    // The ticks are not compared after a failed read, so the test promises nothing about what they
    // hold then.
    if (!c.readable) continue;
    // Cleared by hand so that the comparison with Blank below can still be made.
    if (c.agent_mode == 0) read.Agents[2] = false;  // the agent list is not touched then
    EXPECT_EQ(read.Admin, c.expected.Admin);
    EXPECT_EQ(read.ViewChannels, c.expected.ViewChannels);
    EXPECT_EQ(read.Search, c.expected.Search);
    EXPECT_EQ(read.PlayFile, c.expected.PlayFile);
    EXPECT_EQ(read.DownloadFile, c.expected.DownloadFile);
    EXPECT_EQ(read.DelFile, c.expected.DelFile);
    EXPECT_EQ(read.Directions, c.expected.Directions);
    EXPECT_EQ(read.Channels, c.expected.Channels);
    EXPECT_EQ(read.Agents, c.expected.Agents);
  }
}

TEST(UserRights, AChannelAboveTheCountIsDroppedWhenSavedAgain) {
  UserRow row;
  row.SearchRight = "2|9";
  // With five channels there is no item for channel 9, so "2|9" loses it on reading and is saved
  // again as "2".
  RightsTicks ticks = Blank(5);
  ASSERT_TRUE(ReadRights(row, 1, ticks));
  EXPECT_EQ(EncodeRights(ticks, 1).SearchRight, "2");
}

TEST(UserRights, ListCellsFollowTheColumns) {
  // Stands for yes, no, all and part; distinct letters show which word was put in which cell.
  const RightWords words{"Y", "N", "A", "P"};
  struct Case {
    long long admin;
    const char *view, *search, *search2, *play, *del;
    UserListCells expected;  // comment and ID checked apart
  };
  // The search cell combines both columns: one "all" with the other empty gives A, any single
  // names give P, two empty columns give N. The yes of the view column is trimmed but case counts,
  // so "yes " passes and "Yes" does not. A user who is no administrator has an empty admin cell,
  // not N.
  const Case cases[] = {
      {1, "yes", "all", "all", "yes", "yes", {"Y", "Y", "A", "Y", "Y", "Y", "", ""}},
      {0, "", "all", "", "1", "", {"", "N", "A", "Y", "N", "N", "", ""}},
      {0, "yes ", "all", "Ann", "2", "yes", {"", "Y", "P", "N", "Y", "Y", "", ""}},
      {0, "Yes", "", "", "", "no", {"", "N", "N", "N", "N", "N", "", ""}},
      {0, "", "", "all", "x", "", {"", "N", "A", "N", "N", "N", "", ""}},
      {0, "", "", "Ann", "", "", {"", "N", "P", "N", "N", "N", "", ""}},
      {0, "", "1|2", "", "", "", {"", "N", "P", "N", "N", "N", "", ""}},
  };
  for (const Case& c : cases) {
    UserRow row;
    row.ID = 42;
    row.Admin = c.admin;
    row.ViewRight = c.view;
    row.SearchRight = c.search;
    row.SearchRight2 = c.search2;
    row.PlayRight = c.play;
    row.DelRight = c.del;
    row.Comment = " desk ";
    SCOPED_TRACE(::testing::Message() << c.search << "/" << c.search2 << "/" << c.play);
    const UserListCells cells = UserListRow(row, words);
    EXPECT_EQ(cells.Admin, c.expected.Admin);
    EXPECT_EQ(cells.View, c.expected.View);
    EXPECT_EQ(cells.Search, c.expected.Search);
    EXPECT_EQ(cells.Play, c.expected.Play);
    EXPECT_EQ(cells.Download, c.expected.Download);
    EXPECT_EQ(cells.Delete, c.expected.Delete);
    // The comment is passed on with its blanks, unlike the rights columns.
    EXPECT_EQ(cells.Comment, " desk ");
    EXPECT_EQ(cells.ID, "42");
  }
}

TEST(UserRights, ARowDecodesIntoTheRightsOfAWebUser) {
  struct Case {
    const char* what;
    UserRow row;
    int agent_mode;
    AMyUserRights expected;  // UserName set below
  };
  const auto row = [](std::string search, std::string reserve, std::string play = "",
                      std::string search2 = "") {
    UserRow r;
    r.SearchRight = std::move(search);
    r.ReserveStr = std::move(reserve);
    r.PlayRight = std::move(play);
    r.SearchRight2 = std::move(search2);
    return r;
  };
  const auto rights = [](auto change) {
    AMyUserRights r;
    change(r);
    return r;
  };
  UserRow admin = row("1", "1000", "", "Ann");  // nothing but Admin is read
  admin.Admin = 1;
  UserRow viewer = row("", "");
  viewer.ViewRight = " yes";
  viewer.DelRight = "yes ";

  // Decoding never refuses a row, unlike ReadRights. "3|x|5" keeps the 3 and stops at the bad
  // item, and "0|2|" drops the 0. Directions of "0000", "1111" or a wrong length give the default
  // rights; "1010" clears AllDirections and sets Inbound and Missed, the first and third places. A
  // blank agent name is skipped.
  const Case cases[] = {
      {"directions 0000", row("", "0000"), 1, AMyUserRights{}},
      {"directions 1111", row("", "1111"), 1, AMyUserRights{}},
      {"directions 1010", row("", "1010"), 1, rights([](AMyUserRights& r) {
         r.AllDirections = 0;
         r.Inbound = r.Missed = 1;
       })},
      {"directions 101", row("", "101"), 1, AMyUserRights{}},
      {"channels 3|x|5", row("3|x|5", ""), 1, rights([](AMyUserRights& r) {
         r.ChannelScope = 2;
         r.Channels = {3};
       })},
      {"channels all", row(" all ", ""), 1, rights([](AMyUserRights& r) { r.ChannelScope = 1; })},
      {"channels 0|2", row("0|2|", ""), 1, rights([](AMyUserRights& r) {
         r.ChannelScope = 2;
         r.Channels = {2};
       })},
      {"play yes", row("", "", "yes"), 1,
       rights([](AMyUserRights& r) { r.PlayRight = r.DownloadRight = 1; })},
      {"play 1", row("", "", "1"), 1, rights([](AMyUserRights& r) { r.PlayRight = 1; })},
      {"play 2", row("", "", "2"), 1, rights([](AMyUserRights& r) { r.DownloadRight = 1; })},
      {"view and delete", viewer, 1,
       rights([](AMyUserRights& r) { r.ViewRight = r.DelRight = 1; })},
      {"agents", row("", "", "", "Ann| |Bob"), 1, rights([](AMyUserRights& r) {
         r.AgentScope = 2;
         r.Agents = {"Ann", "Bob"};
       })},
      {"agents without agent rights", row("", "", "", "Ann"), 0, AMyUserRights{}},
      {"administrator with agent rights", admin, 1, rights([](AMyUserRights& r) {
         r.ViewRight = r.PlayRight = r.DownloadRight = r.DelRight = 1;
         r.ChannelScope = r.AgentScope = 1;
       })},
      {"administrator without agent rights", admin, 0, rights([](AMyUserRights& r) {
         r.ViewRight = r.PlayRight = r.DownloadRight = r.DelRight = 1;
         r.ChannelScope = 1;
       })},
  };
  // Taken by value because the name is filled in on the expected side, and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.expected.UserName = "Typed";
    EXPECT_EQ(DecodeUserRights(c.row, "Typed", c.agent_mode), c.expected);
  }
}

TEST(UserRights, ScopesKeepAtMostTheirLimit) {
  AMyUserRights r;
  std::string channels, agents;
  // 120 entries exceed both limits. As the numbers run up from 1, the last one kept equals the
  // count: channel 100 and agent "a36". The surplus is dropped from the end.
  for (int n = 1; n <= 120; ++n) {
    channels += std::to_string(n) + "|";
    agents += "a" + std::to_string(n) + "|";
  }
  ParseChannelRights(r, channels);
  ParseAgentRights(r, agents);
  ASSERT_EQ(r.Channels.size(), AMyUserRights::kMaxChannels);
  EXPECT_EQ(r.Channels.back(), 100);
  ASSERT_EQ(r.Agents.size(), AMyUserRights::kMaxAgents);
  EXPECT_EQ(r.Agents.back(), "a36");
}

TEST(UserRights, ChannelAndAgentChecks) {
  struct Case {
    const char* what;
    bool has_rights;
    int channel_scope, agent_scope, agent_mode;
    bool channel_4, channel_5, agent_ann, agent_ANN;
  };
  // Scope 0 allows nothing, 1 everything and 2 the listed items. Agent scope 0 is the exception:
  // agents are allowed when a channel scope is given and agent mode is on. Missing rights refuse
  // all, and agent names are compared with case, so "ANN" does not match "Ann".
  const Case cases[] = {
      {"no rights", false, 1, 1, 1, false, false, false, false},
      {"nothing", true, 0, 0, 1, false, false, false, false},
      {"all", true, 1, 1, 1, true, true, true, true},
      {"listed", true, 2, 2, 1, true, false, true, false},
      {"agents not set, channels given", true, 2, 0, 1, true, false, true, true},
      {"agents not set, no agent rights", true, 1, 0, 0, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AMyUserRights r;
    r.ChannelScope = c.channel_scope;
    // Both lists are filled in every case, which shows that the scope decides whether they count.
    r.Channels = {4, 7};
    r.AgentScope = c.agent_scope;
    r.Agents = {"Bob", "Ann"};
    const AMyUserRights* p = c.has_rights ? &r : nullptr;
    EXPECT_EQ(IsChannelAllowed(p, 4), c.channel_4);
    EXPECT_EQ(IsChannelAllowed(p, 5), c.channel_5);
    EXPECT_EQ(IsAgentAllowed(p, "Ann", c.agent_mode), c.agent_ann);
    EXPECT_EQ(IsAgentAllowed(p, "ANN", c.agent_mode), c.agent_ANN);
  }
}

}  // namespace
}  // namespace kelvane::core
