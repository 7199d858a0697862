#pragma once

#include <string>

namespace kelvane::core {
struct AMyUserRights;
class CoreState;
}  // namespace kelvane::core
namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

struct WebSession;

// The live channel page (DEVSTATE_LIST1, then LIST2): the header of logged-on
// pages, one header cell per shown monitor column and one row per channel
// that the user's channel scope allows (IsChannelAllowed, as for the line
// edit), among the first kRows channels, with the very rows of the desktop's
// live view (the channel's picture "chanpic<image>.bmp", its line state as
// the picture's text, the text of every shown column). Every value is
// escaped. Copies the channels under ChannelTableLock, which the caller does
// not hold.
class LivePage {
 public:
  static constexpr int kRows = 260;

  LivePage(core::CoreState& state, const platform::Clock& clock);

  std::string Build(const WebSession& session, const core::AMyUserRights& rights) const;

 private:
  core::CoreState& state_;
  const platform::Clock& clock_;
};

}  // namespace kelvane::web
