/*
 * Start-up steps that write the first log lines and adjust the settings and channel rows in
 * memory. They work on what is loaded already: the texts, the settings, and the box and channel
 * counts, so they belong after the settings and devices are in place. The settings are changed
 * through SystemSettings.update, the channel rows under ChannelTableLock.
 */
#include "core/recorder/start_up_steps.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/model/state_codes.h"
#include "core/state/core_state.h"

namespace kelvane::core {

void LogStartLines(CoreState& state, std::string_view program_path, DateTime now) {
  const auto texts = state.Texts.get();
  state.logs.LogMessage(LocalDateText(now) + " " + (*texts)[TextId::LogStartProgram] + " " +
                            std::string(program_path),
                        kLogAlert);
  LogDeployedDevices(state);
}

void LogDeployedDevices(CoreState& state) {
  const auto texts = state.Texts.get();
  state.logs.LogMessage(
      FormatText((*texts)[TextId::LogDeployDeviceIs],
                 {static_cast<std::int64_t>(state.BoardTable.BoardCount.load()),
                  static_cast<std::int64_t>(state.ChannelTable.ChannelCount.load())}),
      kLogAlert);
}

void ApplyFeatureSwitches(CoreState& state) {
  // With the feature on, the user's own RunEnable stands; this step can only switch the web server
  // off.
  if (state.SystemSettings.get()->FuncControl.WebFuncEnable) return;
  state.SystemSettings.update([](Settings& s) { s.WebAccessInfo.RunEnable = false; });
}

void LoadDefaultMailTemplate(CoreState& state) {
  if (!state.SystemSettings.get()->MailTemplateLines.empty()) return;
  std::error_code ec;
  // The error code overload does not throw: when the check itself fails it returns false, and the
  // default template is loaded as if there were no file.
  if (std::filesystem::exists(state.AppDir / kSystemFolder / kMailTemplateFile, ec)) return;
  // The body in the chosen language, as its text lists the lines.
  std::vector<std::string> lines = SplitStringList((*state.Texts.get())[TextId::MailDefaultBody]);
  state.SystemSettings.update([&lines](Settings& s) { s.MailTemplateLines = std::move(lines); });
}

void ApplyAppFuncType(CoreState& state) {
  if (state.SystemSettings.get()->CommonInfo.AppFuncType != 1) return;
  // Saved only when another saver writes the same keys.
  state.SystemSettings.update([](Settings& s) {
    s.LocalAccount.Enable = false;
    s.SessionIDInfo.SendToDevice = false;
    s.CommonInfo.ForbidDevWebOnConn = false;
    s.DtmfInfo.LimitMaxLen = false;
    s.MsgServer.RunEnable = false;
  });
  // Held over the whole loop, so that no other holder of the lock sees some lines switched to
  // manual and others not. Rows beyond ChannelCount are left as they are, so the channels must be
  // counted before this step.
  std::lock_guard lock(state.ChannelTableLock);
  const int count = state.ChannelTable.ChannelCount.load();
  for (int i = 0; i < count; ++i) {
    state.ChannelTable.rows[i].LinePro.RecordEnable = false;
    state.ChannelTable.rows[i].StartMode = start_mode::kManual;
  }
}

}  // namespace kelvane::core
