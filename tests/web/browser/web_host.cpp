// Sorvic's recorder and web server without the window: the core, the real
// device libraries and the web parts wired as the program wires them, the
// server on 127.0.0.1 only. Started on a home folder, it writes the bound
// web port to PORT_FILE once it serves, and shuts down in order at SIGTERM
// or SIGINT, or when its parent ends.
//
//   browser_web_host HOME PORT_FILE
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <pthread.h>
#include <sys/prctl.h>

#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/devices/library_adapters.h"
#include "core/recorder/recorder.h"
#include "core/recorder/recorder_thread.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "web/web_access.h"
#include "web/web_site.h"

namespace {

namespace fs = std::filesystem;
namespace core = kelvane::core;
namespace web = kelvane::web;

// Written under another name first, so that a reader never sees half of it.
bool WritePortFile(const fs::path& file, int port) {
  const fs::path part = file.string() + ".part";
  {
    std::ofstream out(part);
    out << port << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(part, file, ec);
  return !ec;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: browser_web_host HOME PORT_FILE\n");
    return 2;
  }
  // Every thread inherits the blocked signals; the main thread waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A test that dies leaves no server behind.
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  const fs::path home = core::ResolveHomeFolder(argv[1]);
  kelvane::platform::SecretBox secrets;
  core::CoreState state(home, secrets, kelvane::platform::system_clock());
  if (auto error = state.InitGlobals()) {
    std::fprintf(stderr, "browser_web_host: %s\n", error->c_str());
    return 1;
  }
  if (const std::error_code ec = core::CopyMissingResources(KELVANE_RESOURCES_DIR, home))
    std::fprintf(stderr, "browser_web_host: copying resources: %s\n", ec.message().c_str());

  web::WebAccess web_access(state, "127.0.0.1");
  core::Recorder recorder(state, secrets, core::LibraryAdapters(),
                          kelvane::platform::system_clock());
  web::WebSite web_site(recorder, web_access, kelvane::platform::system_clock());
  core::RecorderThread recorder_thread(recorder);

  // The window's start-up, in its order: settings, devices, the users page
  // (which turns the agent rights on), the language of the settings, the
  // services with the web server, the ticks.
  recorder.LoadSettings();
  recorder.StartDevices();
  state.AgentRightsMode = 1;
  core::TLanguageFile language;
  const std::string language_name = state.SystemSettings.get()->CommonInfo.LangName;
  if (!language_name.empty() &&
      language.SetFileName(home / core::kLangFolder / (language_name + ".ini")))
    state.LoadLanguage(language);
  recorder.StartServices(fs::absolute(argv[0]).string());
  recorder_thread.Start();

  int exit_code = 0;
  const int port = web_access.Port();
  if (port == 0) {
    std::fprintf(stderr, "browser_web_host: the web server does not serve\n");
    exit_code = 1;
  } else if (!WritePortFile(argv[2], port)) {
    std::fprintf(stderr, "browser_web_host: cannot write %s\n", argv[2]);
    exit_code = 1;
  } else {
    std::fprintf(stderr, "browser_web_host: serving %s on 127.0.0.1:%d\n", home.c_str(), port);
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
  }

  recorder_thread.Stop();
  recorder.ShutDown();
  return exit_code;
}
