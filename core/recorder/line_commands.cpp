/*
 * Brings edited line properties and settings into the channel rows and passes client codes to the
 * message server. ApplySettings has to publish before it visits the channels, since
 * EffectiveStartMode is given nothing but the state and a channel number.
 */
#include "core/recorder/line_commands.h"

#include <mutex>
#include <string>
#include <vector>

#include "core/config/time_texts.h"
#include "core/devices/device.h"
#include "core/engine/channel_tick.h"
#include "core/model/state_codes.h"
#include "core/state/core_state.h"

namespace kelvane::core {

void UpdateLineProperties(CoreState& state, Device& device, int c, ALineProInfo line) {
  const auto before = state.CopyChannel(c);
  if (!before) return;
  // Compared with the row as it was, so an unchanged code is not sent again.
  if (line.AuthCode != before->LinePro.AuthCode) device.set_auth_code(c, line.AuthCode);
  // A length text that does not parse keeps the seconds the caller passed in.
  line.MaxRecSeconds = TimeStrToSecondsChecked(line.MaxRecfileLen).value_or(line.MaxRecSeconds);
  const int mode = EffectiveStartModeOf(line.RecordStartMode,
                                        state.SystemSettings.get()->RecInfo.RecControlMode);
  // Only this copy is trimmed; the row keeps LineName as it was entered.
  ALineProInfo named = line;
  named.LineName = std::string(TrimText(line.LineName));
  const std::string name = ChannelDisplayName(named, c, (*state.Texts.get())[TextId::LogDevName]);
  state.UpdateChannel(c, [&line, mode, &name](AChanInfo& ch) {
    ch.LinePro = line;
    ch.StartMode = mode;
    ch.DisplayName = name;
  });
}

void ApplySettings(CoreState& state, Settings settings) {
  const bool single_function = settings.CommonInfo.AppFuncType == 1;
  state.SystemSettings.publish(std::move(settings));
  const int count = state.ChannelTable.ChannelCount.load();
  for (int c = 0; c < count; ++c) {
    EffectiveStartMode(state, c);
    // The single-function program keeps every line manual, as its start set them.
    if (single_function)
      state.UpdateChannel(c, [](AChanInfo& ch) { ch.StartMode = start_mode::kManual; });
  }
}

void SetUpMessageServer(CoreState& state, Device& device) {
  device.init_message_server();
  SetMessageChannels(state, device);
}

void SetMessageChannels(CoreState& state, Device& device) {
  // The codes are copied under the lock and sent after it is released, so the device calls do not
  // hold up other users of the table.
  std::vector<std::string> codes;
  {
    std::lock_guard lock(state.ChannelTableLock);
    const int count = state.ChannelTable.ChannelCount.load();
    for (int i = 0; i < count; ++i)
      codes.push_back(state.ChannelTable.rows[i].LinePro.AuthCode);
  }
  device.set_message_channel_count(static_cast<int>(codes.size()));
  for (std::size_t i = 0; i < codes.size(); ++i)
    device.set_auth_code(static_cast<int>(i), codes[i]);
}

}  // namespace kelvane::core
