#include "core/recorder/start_up_steps.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "core/config/home_folder.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/model/state_codes.h"
#include "core/recorder/default_mail_body.h"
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
  if (state.SystemSettings.get()->FuncControl.WebFuncEnable) return;
  state.SystemSettings.update([](Settings& s) { s.WebAccessInfo.RunEnable = false; });
}

void LoadDefaultMailTemplate(CoreState& state) {
  if (!state.SystemSettings.get()->MailTemplateLines.empty()) return;
  std::error_code ec;
  if (std::filesystem::exists(state.AppDir / kSystemFolder / kMailTemplateFile, ec)) return;
  state.SystemSettings.update([](Settings& s) {
    s.MailTemplateLines.assign(kDefaultMailBody.begin(), kDefaultMailBody.end());
  });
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
  std::lock_guard lock(state.ChannelTableLock);
  const int count = state.ChannelTable.ChannelCount.load();
  for (int i = 0; i < count; ++i) {
    state.ChannelTable.rows[i].LinePro.RecordEnable = false;
    state.ChannelTable.rows[i].StartMode = start_mode::kManual;
  }
}

}  // namespace kelvane::core
