/*
 * Turns a finished call into a call record. FinishCallRecord copies the channel's row, works out
 * the call type, renames the recording to carry the number, may write an information block through
 * the device, and hands the record to ctx.filing, which may hold it until a batch closes.
 * StopAndFileRecording wraps it for a running recording: the stop time must be in the row before
 * filing, and the row is cleared after. ApplyDeviceCallNote adds a note to a session that is still
 * recording or already filed.
 */
#include "core/engine/call_record_finish.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/config/text_format.h"
#include "core/config/time_span.h"
#include "core/config/time_texts.h"
#include "core/db/call_log_store.h"
#include "core/devices/device.h"
#include "core/engine/call_filing.h"
#include "core/engine/engine_context.h"
#include "core/engine/recording_start.h"
#include "core/engine/wave_paths.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/text_encoding.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxDialledChars = 64;
constexpr std::size_t kMaxNoteChars = 500;

void Log(CoreState& state, TextId id, std::initializer_list<FormatArg> args, int level) {
  const auto texts = state.Texts.get();
  state.logs.LogMessage(FormatText((*texts)[id], args), level);
}

// An empty path or a missing file is no error. The error_code overloads report failure without
// throwing, so a file that can't be removed ends as a log line.
void DeleteRecording(CoreState& state, const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  if (!fs::remove(path, ec) || ec) Log(state, TextId::LogDeleteFileFail, {path}, kLogError);
}

// The text cut to at most `bytes` bytes without splitting a character.
std::string_view CutBytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t n = bytes;
  // UTF-8 continuation bytes have the form 10xxxxxx, so the cut moves back to the start of a
  // character. Two three-byte characters cut to 4 bytes: byte 4 is a continuation and byte 3 a
  // start, so 3 bytes remain.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
    --n;
  return text.substr(0, n);
}

template <std::size_t N>
void PutText(std::array<std::uint8_t, N>& block, std::size_t offset, std::size_t size,
             std::string_view text) {
  // One byte less than the field is copied. As the block starts zeroed, the text stays
  // zero-terminated: a 20-byte field holds at most 19 bytes. The size must be at least 1.
  const std::string_view cut = CutBytes(text, size - 1);
  std::memcpy(block.data() + offset, cut.data(), cut.size());
}

template <std::size_t N>
void PutInt(std::array<std::uint8_t, N>& block, std::size_t offset, std::int32_t value) {
  // Writes the lowest byte first whatever the machine's byte order: 258 becomes 02 01 00 00. The
  // unsigned copy keeps the shifts well defined for negative values.
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    block[offset + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Renames the recording to carry the call's number; updates the channel's
// paths on success.
void AddNumberToFileName(CoreState& state, int c, AChanInfo& ch, std::string suffix,
                         bool make_outbound) {
  // Windows doesn't allow '*' in file names, though it is a common dialling key: "_*86" becomes
  // "_x86".
  std::replace(suffix.begin(), suffix.end(), '*', 'x');
  const fs::path old_path(ch.WaveFullPath);
  const std::string old_name = old_path.filename().string();
  // Without a dot rfind gives npos, and the min then keeps the whole name.
  std::string stem = old_name.substr(0, std::min(old_name.rfind('.'), old_name.size()));
  if (make_outbound) {
    // The direction letter ends the name, before a "_t<n>" of a second file
    // of the same second.
    std::size_t letter = stem.size();
    const std::size_t t = stem.rfind("_t");
    if (t != std::string::npos && t + 2 < stem.size() &&
        stem.find_first_not_of("0123456789", t + 2) == std::string::npos)
      letter = t;
    // With the stem "abcI_t2" the "_t" is at 4, so the letter at 3 changes and "abcO_t2" results.
    // The number is appended after that.
    if (letter > 0) stem[letter - 1] = 'O';
  }
  stem += SafeFileNamePart(suffix);
  // The name that comes back, not the stem built here, goes into the log and the paths.
  const auto new_name = RenameKeepingOthers(old_path, stem, ".WAV");
  if (!new_name) {
    state.logs.LogMessage("rename fail", kLogInformation);
    return;
  }
  Log(state, TextId::LogChangeFileName, {old_name, *new_name}, kLogInformation);
  // The caller's copy is changed as well as the table row, because FinishCallRecord goes on to
  // read both paths from its copy.
  ch.WaveFullPath = (old_path.parent_path() / *new_name).string();
  const std::size_t slash = ch.WaveRelPath.find_last_of("/\\");
  ch.WaveRelPath =
      (slash == std::string::npos ? std::string() : ch.WaveRelPath.substr(0, slash + 1)) +
      *new_name;
  state.UpdateChannel(c, [&ch](AChanInfo& row) {
    row.WaveFullPath = ch.WaveFullPath;
    row.WaveRelPath = ch.WaveRelPath;
  });
}

}  // namespace

// With both flags false the call is filed as a recording; if both were set, missed would win.
void FinishCallRecord(EngineContext& ctx, int c, bool missed, bool outbound_failed) {
  CoreState& state = ctx.state;
  const auto settings = state.SystemSettings.get();
  if (settings->CommonInfo.AppFuncType == 1) return;
  auto copy = state.CopyChannel(c);
  if (!copy) return;
  AChanInfo& ch = *copy;
  const DateTime now = ctx.clock.now();
  const bool normal = !missed && !outbound_failed;
  // The lengths are compared as text, which orders them rightly as long as both use the same
  // fixed-width form: "00:00:09" sorts before "00:00:10".
  const std::string duration = DurationText(ch.RecStartTime, ch.RecStopTime);

  if (normal && duration < ch.LinePro.MinRecfileLen) {
    // A recording that is too short loses its file and also gets no call record. Missed and failed
    // calls skip this test, having no recording to measure.
    Log(state, TextId::LogFileTooShort, {ch.DisplayName}, kLogAlert);
    DeleteRecording(state, ch.WaveFullPath);
    return;
  }

  ACallLogInfo r;
  r.LineID = ch.LinePro.LineName;
  r.Chan = c + 1;
  r.AgentID = ch.LinePro.AgentID;
  r.AgentName = ch.LinePro.AgentName;
  r.CallerID = ch.CallerID;
  // Dialled digits beyond the limit are cut off, while a note over its limit is dropped whole.
  const std::string dialled(platform::utf8_truncate(ch.Dialled, kMaxDialledChars));
  r.DTMF = dialled;
  r.CNote = platform::utf8_length(ch.Note) > kMaxNoteChars ? std::string() : ch.Note;
  r.Rings = ch.Rings;
  r.SeqID = ch.SessionID;
  r.VerID = 5;

  if (missed) {
    r.StartDate = LocalDateText(ch.FirstRingTime);
    r.StartTime = LocalTimeText(ch.FirstRingTime);
    r.DuringTime = "00:00:00";
    r.RingSecs = static_cast<std::int32_t>(SpanSeconds(ch.FirstRingTime, now));
    r.CallType = call_type::kMissed;
    // There is no recording here, so the path field gets a made-up name of channel number and
    // first-ring stamp, beginning "1_" for channel 0.
    r.WaveFilePath = std::to_string(c + 1) + "_" + StampText(ch.FirstRingTime);
  } else if (outbound_failed) {
    r.StartDate = LocalDateText(ch.MakeCallTime);
    r.StartTime = LocalTimeText(ch.MakeCallTime);
    r.DuringTime = "00:00:00";
    r.RingSecs = 0;
    r.CallType = call_type::kOutgoingUnanswered;
    r.WaveFilePath = std::to_string(c + 1) + "_" + StampText(ch.MakeCallTime);
    // Replaces a note taken from the channel. InvalidNumber is set by the invalid-number key
    // event.
    r.CNote = ch.InvalidNumber ? "空号" : "未接";
  } else {
    r.StartDate = LocalDateText(ch.RecStartTime);
    r.StartTime = LocalTimeText(ch.RecStartTime);
    r.DuringTime = duration;
    r.RingSecs =
        ch.Incoming ? static_cast<std::int32_t>(SpanSeconds(ch.FirstRingTime, ch.OffHookTime)) : 0;
    std::string suffix;
    bool make_outbound = false;
    // Voice-started recordings have no known direction, so the type stays undetermined even if
    // digits were dialled.
    if (ch.StartMode == start_mode::kVoice) {
      r.CallType = call_type::kUndetermined;
      if (!dialled.empty()) suffix = "_" + dialled;
    } else if (ch.Incoming && ch.Rings == 1 && r.RingSecs <= 1 && ch.Dialled.size() >= 3) {
      // One short ring before a dialled number: the line itself called out.
      r.CallType = call_type::kOutgoing;
      suffix = "_" + dialled;
      make_outbound = true;
    } else if (ch.Incoming) {
      r.CallType = call_type::kIncoming;
      if (!ch.CallerID.empty()) suffix = "_" + ch.CallerID;
    } else {
      r.CallType = call_type::kOutgoing;
      if (!dialled.empty()) suffix = "_" + dialled;
    }
    if (!suffix.empty() && !ch.StartedByTcp && !ch.WaveFullPath.empty())
      AddNumberToFileName(state, c, ch, suffix, make_outbound);
    // Read after the renaming, so that the record names the file as it is now.
    r.WaveFilePath = ch.WaveRelPath;
  }

  if (r.CallType == call_type::kIncoming && ch.VoiceMessage)
    r.CNote = r.CNote.empty() ? "留言" : "(留言) " + r.CNote;
  // Comes after the voice-message mark and so stands in front of it: the note "abc" with both
  // marks becomes "(有意向) (留言) abc".
  if (ch.Interested) r.CNote = r.CNote.empty() ? "有意向" : "(有意向) " + r.CNote;

  if (settings->FTPStationWriteFileHeader && !missed && settings->RecordFormatCode == 1) {
    // Built once the record's fields are final and the file has its new name, since the block
    // holds that name and is written to that path.
    const auto block = BuildCallInfoBlock(r, ch.FirstRingTime);
    ctx.device.write_callinfo(ch.WaveFullPath, block);
  }
  // The record-log line follows the row. It is written after a failed insert
  // too: then it is the call's only trace.
  const bool record_log = settings->RecLog.Enable;
  // The record is moved away, so r must not be read below. The step may run later, when a batch
  // closes: state is held by reference and must outlive it, while the log switch is fixed now.
  ctx.filing->File(std::move(r), [&state, record_log](const ACallLogInfo& stored) {
    if (record_log) state.logs.WriteRecordLog(stored);
  });
}

int ApplyDeviceCallNote(EngineContext& ctx, int c, std::string_view session_id,
                        std::string_view note) {
  bool kept = false;
  const bool in_range = ctx.state.UpdateChannel(c, [&](AChanInfo& ch) {
    // The session must match too, because the channel may already be recording a later call than
    // the one the note belongs to.
    if (ch.RecState == rec_state::kRecording && ch.SessionID == session_id) {
      ch.Note = std::string(note);
      kept = true;
    }
  });
  // UpdateChannel returning false means that no such channel exists, and nothing is looked up in
  // the store.
  if (!in_range) return -1;
  if (kept) return 0;
  // The session's record may still wait to be stored with the tick's others.
  ctx.filing->StoreWaiting();
  return ctx.store.UpdateNoteBySeqId(session_id, note);
}

std::array<std::uint8_t, kCallInfoBlockSize> BuildCallInfoBlock(const ACallLogInfo& r,
                                                                DateTime first_ring) {
  // Starts as all zeros, which supplies the text terminators and leaves bytes 202 and 203 at 0, so
  // that the next integer begins at 204. The last field ends at 216 + 52 = 268, the block size.
  std::array<std::uint8_t, kCallInfoBlockSize> block{};
  PutInt(block, 0, r.CallType);
  PutText(block, 4, 20, r.StartDate);
  PutText(block, 24, 20, r.StartTime);
  PutText(block, 44, 32, r.CallerID);
  PutText(block, 76, 32, r.DTMF);
  PutInt(block, 108, r.Chan);
  PutText(block, 112, 30, r.LineID);
  PutText(block, 142, 20, r.AgentName);
  // Incoming calls give the date and time of the first ring here; other types repeat the start of
  // the call.
  PutText(block, 162, 20,
          r.CallType != call_type::kIncoming ? r.StartDate : LocalDateText(first_ring));
  PutText(block, 182, 20,
          r.CallType != call_type::kIncoming ? r.StartTime : LocalTimeText(first_ring));
  PutInt(block, 204, r.Rings);
  PutInt(block, 208, r.RingSecs);
  PutInt(block, 212, TimeStrToSeconds(r.DuringTime));
  // The field takes the bare file name, with either kind of slash accepted as the separator.
  const std::size_t slash = r.WaveFilePath.find_last_of("/\\");
  PutText(block, 216, 52,
          slash == std::string::npos ? std::string_view(r.WaveFilePath)
                                     : std::string_view(r.WaveFilePath).substr(slash + 1));
  return block;
}

void StopAndFileRecording(EngineContext& ctx, int c) {
  const auto ch = ctx.state.CopyChannel(c);
  if (!ch) return;
  // The recording has to end first, because filing may rename or delete its file.
  ctx.device.record_terminate_sync(ch->DevHandle);
  const DateTime now = ctx.clock.now();
  ctx.state.UpdateChannel(c, [now](AChanInfo& row) { row.RecStopTime = now; });
  FinishCallRecord(ctx, c, false, false);
  ClearChannelRecord(ctx, c);
}

}  // namespace kelvane::core
