#include "web/statistic_handlers.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/accounts/user_rights.h"
#include "core/config/message_texts.h"
#include "core/db/call_log_db.h"
#include "core/records/channel_statistics.h"
#include "core/state/core_state.h"
#include "web/local_today.h"
#include "web/record_queries.h"
#include "web/request_dispatcher.h"
#include "web/session_table.h"
#include "web/statistic_form.h"
#include "web/statistic_page.h"
#include "web/web_records_context.h"

namespace kelvane::web {
namespace {

using core::records::TStatRes;

// The channels of the table: the user's listed channels that exist, in
// channel order, else every channel.
std::vector<int> StatisticChannels(const core::AMyUserRights& rights, int channel_count) {
  std::vector<int> channels;
  if (rights.ChannelScope == 2) {
    for (const int n : rights.Channels) {
      if (n >= 1 && n <= channel_count) channels.push_back(n);
    }
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
  } else {
    for (int n = 1; n <= channel_count; ++n)
      channels.push_back(n);
  }
  return channels;
}

// The period's totals of the records that `rights` let through into `rows`
// through the web's read connection; false when the database cannot be
// reached or fails. The caller holds WebDbLock.
bool ReadStatistics(const WebRecordsContext& context, const core::records::RecordRights& rights,
                    const StatisticPeriod& period, std::vector<TStatRes>& rows) {
  core::CallLogDb& db = context.call_log;
  std::lock_guard lock(db.CallLogReadLock);
  if (db.ConnectReadDB() != 0) return false;
  return core::records::CountChannelStatistics(db.ReadConnection(), db.ReadDialect(), rights,
                                               period.from, period.to, rows);
}

// "/Statistic.html": the STATISTIC page.
void HandleStatisticPage(const WebRecordsContext& context, const WebSession& session,
                         WebResponse& response) {
  const auto rights =
      context.sessions.Rights(static_cast<std::size_t>(session.slot), session.user_name);
  if (!rights) return;  // the slot changed hands: as if not logged on
  response.body = BuildStatisticPage(context, session, *rights);
}

// "/statistic": "seltime" (see ReadStatisticPeriod; "fromtome" and "timeto"
// for "custom"). Answers with the calls, inbound, outbound and missed calls,
// the total and the average length per channel of the user's channels, of
// the records the user's rights let through (agents and directions too, as
// a search); a line that says why when the time is bad or the records cannot
// be read.
void HandleStatistic(const WebRecordsContext& context, const WebRequest& request,
                     const WebSession& session, WebResponse& response) {
  const auto rights =
      context.sessions.Rights(static_cast<std::size_t>(session.slot), session.user_name);
  if (!rights) return;
  const auto texts = context.state.Texts.get();
  std::vector<TStatRes> rows;
  if (rights->ChannelScope == 0 && rights->AgentScope == 0) {
    response.body = BuildStatisticResultPage(*texts, session, rows);
    return;
  }
  const StatisticPeriod period = ReadStatisticPeriod(request, LocalToday(context.clock));
  if (period.kind == StatisticPeriod::Kind::kBadTime) {
    response.body =
        BuildStatisticResultPage(*texts, session, rows, (*texts)[core::TextId::WebStatBadTime]);
    return;
  }
  rows = core::records::ChannelStatRows(
      StatisticChannels(*rights, context.state.ChannelTable.ChannelCount.load()));
  if (period.kind == StatisticPeriod::Kind::kPeriod && !rows.empty()) {
    bool read = false;
    {
      std::lock_guard lock(context.web_db_lock);
      read = ReadStatistics(context, RecordRightsOf(context, *rights), period, rows);
    }
    if (!read) {
      response.body =
          BuildStatisticResultPage(*texts, session, {}, (*texts)[core::TextId::WebStatReadFailed]);
      return;
    }
  }
  response.body = BuildStatisticResultPage(*texts, session, rows);
}

}  // namespace

void RegisterStatisticHandlers(const WebRecordsContext& context, RequestDispatcher& dispatcher) {
  dispatcher.Register(
      WebAction::StatisticPage,
      [&context](const WebRequest&, const WebSession* session, WebResponse& response) {
        if (session) HandleStatisticPage(context, *session, response);
      });
  dispatcher.Register(
      WebAction::Statistic,
      [&context](const WebRequest& request, const WebSession* session, WebResponse& response) {
        if (session) HandleStatistic(context, request, *session, response);
      });
}

}  // namespace kelvane::web
