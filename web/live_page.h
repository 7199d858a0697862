#pragma once

#include <string>

namespace kelvane::core {
class CoreState;
}
namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

struct WebSession;

// The live channel page (DEVSTATE_LIST1, then LIST2): the header of logged-on
// pages, one header cell per shown monitor column and one row per channel,
// the first kRows channels at most, with the very rows of the desktop's live
// view (the channel's picture "chanpic<image>.bmp", its line state as the
// picture's text, the text of every shown column). Every value is escaped.
// Copies the channels under ChannelTableLock, which the caller does not hold.
class LivePage {
 public:
  static constexpr int kRows = 260;

  LivePage(core::CoreState& state, const platform::Clock& clock);

  std::string Build(const WebSession& session) const;

 private:
  core::CoreState& state_;
  const platform::Clock& clock_;
};

}  // namespace kelvane::web
