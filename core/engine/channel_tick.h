#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/engine/recording_start.h"
#include "core/model/board_table.h"
#include "core/model/channel_table.h"
#include "platform/clock.h"

namespace kelvane::core {

class CoreState;
struct EngineContext;

// StartMode of channel `c`: the line's own RecordStartMode when it is 0..4,
// else [RecInfo] RecControlMode.
void EffectiveStartMode(CoreState& state, int c);
// The same rule for a line's start mode and the global mode.
int EffectiveStartModeOf(int record_start_mode, int global_mode);

// Whether `time` ("hh:nn:ss") lies in one of the enabled sections, both ends
// included, compared as text without case; always true with AllDayEnable.
bool IsInTimeSections(bool all_day, const std::array<ATimeSection, 3>& sections,
                      std::string_view time);
bool IsChannelInRecordTime(const ALineProInfo& line, DateTime now);
bool IsChannelInRecordTime(CoreState& state, int c, DateTime now);
bool IsBoardInTime(CoreState& state, int board, DateTime now);

// The timed rules of every recording channel, once per engine tick, right
// after the event pump: missed calls, stale DTMF caller IDs, the end of a
// remote stop, stale manual-mode digits, the maximum length, and the window
// counter mode with its hourly split.
class ChannelTicker {
 public:
  // A failed start in the window counter mode is tried again after this.
  static constexpr std::uint32_t kStartRetryMs = 5000;

  explicit ChannelTicker(EngineContext& ctx);
  void Tick();

 private:
  void TickChannel(int c);
  // Starts a recording in the window counter mode, backing off after a failure.
  void StartContinuous(int c, bool new_session);
  // Stops the recording and writes its call record.
  void StopRecording(int c);

  EngineContext& ctx_;
  struct Retry {
    std::optional<StartResult> failure;
    platform::Tick since = 0;
  };
  std::array<Retry, kMaxChannels> retry_{};
};

}  // namespace kelvane::core
