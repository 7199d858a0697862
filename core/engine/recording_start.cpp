/*
 * Starts a recording in stages: it checks the channel, picks a folder, reserves a file name and
 * then asks the device to record into that file. The checks and names use one copy of the row,
 * while changes go back through UpdateChannel. The wave paths are on the row before the device is
 * asked, and RecState changes only once the device has accepted. The two reset functions return
 * the row to idle, one for the call and one for the recording.
 */
#include "core/engine/recording_start.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/config/text_format.h"
#include "core/config/time_span.h"
#include "core/devices/device.h"
#include "core/engine/channel_tick.h"
#include "core/engine/engine_context.h"
#include "core/engine/housekeeping.h"
#include "core/engine/wave_paths.h"
#include "core/state/core_state.h"
#include "platform/clock.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

void Log(EngineContext& ctx, TextId id, std::initializer_list<FormatArg> args, int level) {
  const auto texts = ctx.state.Texts.get();
  ctx.state.logs.LogMessage(FormatText((*texts)[id], args), level);
}

}  // namespace

// The default `quiet_failure`, kStarted, equals no failure, so folder, name, space and device
// failures are then logged. kNotAllowed is returned without a log line in either case.
StartResult StartRecording(EngineContext& ctx, int c, StartResult quiet_failure) {
  CoreState& state = ctx.state;
  // This one time serves the record-time check, RecStartTime, the day folder and the file name, so
  // a start around midnight cannot mix two days.
  const DateTime now = ctx.clock.now();
  const auto ch = state.CopyChannel(c);
  if (!ch) return StartResult::kNotAllowed;
  if (!ch->LinePro.RecordEnable || !IsChannelInRecordTime(ch->LinePro, now) || ch->Forbidden ||
      ch->RecState == rec_state::kRecording)
    return StartResult::kNotAllowed;

  const std::string dir = SelectRecordDir(ctx);
  if (dir.empty()) {
    if (quiet_failure != StartResult::kNoSpace) Log(ctx, TextId::LogDiskSpaceFull, {}, kLogError);
    return StartResult::kNoSpace;
  }
  state.UpdateChannel(c, [&](AChanInfo& row) { row.RecStartTime = now; });

  const auto settings = state.SystemSettings.get();
  const std::string number = std::to_string(c + 1);
  // With FolderRule 1, channel index 4 records into folder "5"; other values give one folder per
  // day.
  const std::string sub = settings->RecInfo.FolderRule == 1 ? number : DayFolderText(now);
  const fs::path folder = fs::path(dir) / sub;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    if (quiet_failure != StartResult::kFolderFailed)
      Log(ctx, TextId::LogCreateFolderFail, {folder.string()}, kLogError);
    return StartResult::kFolderFailed;
  }

  const std::string prefix =
      settings->RecInfo.FileNameRule == 0 ? number : SafeFileNamePart(ch->LinePro.LineName);
  // The voice start mode wins over the call direction, and a call not marked incoming counts as
  // 'O'. With FileNameRule 0, an incoming call on channel index 4 gives "5_", the time stamp and
  // "_I".
  const char letter = ch->StartMode == start_mode::kVoice ? 'U' : ch->Incoming ? 'I' : 'O';
  const std::string stem = prefix + "_" + StampText(now) + "_" + letter;
  // The name is taken at once, so that no other recording can get it.
  const auto name = CreateFreshFile(folder, stem, ".wav");
  if (!name) {
    if (quiet_failure != StartResult::kNameFailed)
      Log(ctx, TextId::LogRecordFail,
          {ch->DisplayName, (folder / (stem + ".wav")).string(), std::int64_t{-1}}, kLogError);
    return StartResult::kNameFailed;
  }
  const std::string full = (folder / *name).string();
  // Leaves out the recording folder, so that ResolveWaveFilePath can join the path to whichever
  // folder holds the file later.
  const std::string rel = sub + "/" + *name;
  state.UpdateChannel(c, [&](AChanInfo& row) {
    row.WaveFullPath = full;
    row.WaveRelPath = rel;
  });

  int format = settings->RecordFormatCode;
  // Gain control needs both the system-wide switch and the line's own.
  if (settings->RecInfo.AgcEnable && ch->LinePro.AGCEnable) format |= kRecordFlagAgc;
  const int r = ctx.device.record_file_async(ch->DevHandle, full, format);
  const bool names_only = settings->LocalAccount.Enable && !state.LocalLoggedIn.load();
  const std::string shown = names_only ? *name : full;
  if (r == 0) {
    state.UpdateChannel(c, [](AChanInfo& row) { row.RecState = rec_state::kRecording; });
    Log(ctx, TextId::LogOnRecording, {ch->DisplayName, shown}, kLogAlert);
    return StartResult::kStarted;
  }
  fs::remove(full, ec);  // the empty file reserved above
  if (quiet_failure != StartResult::kDeviceRefused)
    Log(ctx, TextId::LogRecordFail, {ch->DisplayName, shown, std::int64_t{r}}, kLogError);
  return StartResult::kDeviceRefused;
}

// The call times become now, not zero. RecState and the wave paths are left to ClearChannelRecord.
void ResetChannelCall(EngineContext& ctx, int c) {
  const DateTime now = ctx.clock.now();
  ctx.state.UpdateChannel(c, [now](AChanInfo& ch) {
    ch.Dialled.clear();
    ch.CallerID.clear();
    ch.PreRingDtmf.clear();
    ch.FirstDtmfTime = ch.MakeCallTime = ch.OffHookTime = now;
    ch.Incoming = ch.Outgoing = ch.Connected = ch.CallerIDLogged = ch.Forbidden = false;
    ch.VoiceMessage = ch.Interested = ch.InvalidNumber = false;
    ch.Rings = 0;
    ch.CallerIDKind = 0;
    ch.SessionID.clear();
  });
}

// Setting RecState to free lets StartRecording accept the channel again. The session ID and the
// call's numbers stay.
void ClearChannelRecord(EngineContext& ctx, int c) {
  ctx.state.UpdateChannel(c, [](AChanInfo& ch) {
    ch.WaveFullPath.clear();
    ch.WaveRelPath.clear();
    ch.Note.clear();
    ch.RecState = rec_state::kFree;
    ch.Forbidden = false;
    ch.RecPaused = 0;
    ch.StartedByTcp = ch.VoiceMessage = ch.Interested = ch.InvalidNumber = false;
  });
}

}  // namespace kelvane::core
