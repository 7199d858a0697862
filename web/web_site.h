#pragma once

#include "web/web_live.h"
#include "web/web_login.h"
#include "web/web_records.h"

namespace kelvane::core {
class Recorder;
}

namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

class WebAccess;

// The web of a running recorder: the login, the record pages and the live
// pages on the server of `access`, which the recorder's start-up, shut-down
// and settings start, stop, switch and move through the hooks set here.
// Make it after the recorder and before the recorder's start-up; `access`
// outlives it.
class WebSite {
 public:
  WebSite(core::Recorder& recorder, WebAccess& access, const platform::Clock& clock);
  WebSite(const WebSite&) = delete;
  WebSite& operator=(const WebSite&) = delete;

 private:
  WebLogin login_;
  WebRecords records_;
  WebLive live_;
};

}  // namespace kelvane::web
