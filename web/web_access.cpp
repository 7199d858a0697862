/*
 * Switches the web server on and off for the recorder and the settings dialog and logs the
 * outcome. Starts, stops and port changes run under switch_lock_. Every start goes through
 * Activate, which binds the port and logs a failure; the success line is left to its callers, so a
 * port change can stay silent.
 */
#include "web/web_access.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/config/home_folder.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/state/core_state.h"

namespace kelvane::web {

namespace {

using core::TextId;

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

// server_ is built on dispatcher_, so dispatcher_ must stay declared before it: members are built
// in declaration order and destroyed in reverse.
WebAccess::WebAccess(core::CoreState& state, std::string bind_address)
    : state_(state),
      bind_address_(std::move(bind_address)),
      dispatcher_(state.Texts, state.AppDir / core::kSystemFolder),
      server_(dispatcher_) {}

WebAccess::~WebAccess() {
  std::lock_guard lock(switch_lock_);
  server_.Stop();
}

void WebAccess::StartWebServer() {
  const auto settings = state_.SystemSettings.get();
  {
    std::lock_guard lock(switch_lock_);
    if (settings->WebAccessInfo.RunEnable && Activate(settings->WebAccessInfo.RunPort)) {
      LogWebServerState(true);
    }
  }
  // Only the file name of the language text: the logo stays in the System folder.
  const std::filesystem::path name =
      std::filesystem::path((*state_.Texts.get())[TextId::WebLogoPicture]).filename();
  // Set even when the server is disabled, because SetEnabled does not load the logo. An unreadable
  // file counts like an empty name: no logo.
  dispatcher_.SetLogo(name.empty() ? std::nullopt
                                   : ReadFile(state_.AppDir / core::kSystemFolder / name));
}

void WebAccess::StopWebServer() {
  std::lock_guard lock(switch_lock_);
  server_.Stop();
  LogWebServerState(false);
}

void WebAccess::SetEnabled(bool enabled, int port) {
  std::lock_guard lock(switch_lock_);
  if (enabled) {
    // A server that already runs keeps its port: `port` is ignored and nothing is logged.
    if (!server_.IsRunning() && Activate(port)) LogWebServerState(true);
  } else {
    server_.Stop();
    LogWebServerState(false);
  }
}

void WebAccess::ChangePort(int port) {
  std::lock_guard lock(switch_lock_);
  if (!server_.IsRunning()) return;
  server_.Stop();
  // If the new port cannot be bound, the server stays stopped and only the failure line is logged.
  Activate(port);
}

bool WebAccess::IsRunning() const {
  std::lock_guard lock(switch_lock_);
  return server_.IsRunning();
}

int WebAccess::Port() const {
  std::lock_guard lock(switch_lock_);
  return server_.Port();
}

// Call with switch_lock_ held. The mutex is not recursive, so nothing in here may call IsRunning
// or Port of this class.
bool WebAccess::Activate(int port) {
  std::string reason;
  if (server_.Start(bind_address_, port, reason)) return true;
  const auto texts = state_.Texts.get();
  state_.logs.LogMessage(
      core::FormatText((*texts)[TextId::WebLogStartWebServerFail], {std::int64_t{port}}) + " (" +
          reason + ")",
      core::kLogError);
  return false;
}

void WebAccess::LogWebServerState(bool started) {
  const auto texts = state_.Texts.get();
  state_.logs.LogWebMessage(
      (*texts)[started ? TextId::WebLogStartWebServer : TextId::WebLogStopWebServer],
      core::kLogInformation);
}

}  // namespace kelvane::web
