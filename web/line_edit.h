#pragma once

#include <filesystem>
#include <mutex>

namespace kelvane::core {
class CoreState;
class Recorder;
}  // namespace kelvane::core

namespace kelvane::web {

class WebSessionTable;
struct WebRequest;
struct WebResponse;
struct WebSession;

// "/EditLine": a channel's line name, agent ID, agent name and comment.
class LineEdit {
 public:
  LineEdit(core::Recorder& recorder, WebSessionTable& sessions);

  // Parameters chan, line, agentid, agentname, comment, each with the blanks
  // around it removed; a missing one is empty. A request from another site
  // gets 403, a value holding CR, LF or NUL gets 400 with a short text;
  // otherwise the reply is empty. Only a "chan" in 1 .. ChannelCount of a
  // session with the view right and that channel allowed changes anything:
  // the channel's row through the recorder (under ChannelTableLock), then
  // the four keys of section "Line<chan>" of System/linepro.ini. A file that
  // cannot be written leaves the change in memory only. Any pool thread.
  void Handle(const WebRequest& request, const WebSession& session, WebResponse& response);

 private:
  core::Recorder& recorder_;
  core::CoreState& state_;
  WebSessionTable& sessions_;
  const std::filesystem::path linepro_;
  // One web edit at a time, so that the row and the file end with the same values.
  std::mutex edit_lock_;
};

}  // namespace kelvane::web
