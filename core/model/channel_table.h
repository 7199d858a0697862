#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/model/state_codes.h"

namespace kelvane::core {

// Date-time values of the tables (wall clock, shown in local time).
using DateTime = std::chrono::system_clock::time_point;

inline constexpr int kMaxChannels = 960;

// One record-time or working-time section of a day, times "hh:nn:ss".
struct ATimeSection {
  bool Enable = false;
  std::string From = "00:00:00";
  std::string To = "00:00:00";

  friend bool operator==(const ATimeSection&, const ATimeSection&) = default;
};

// A line's properties (linepro.ini section "Line<n>"); fields carry their key names.
struct ALineProInfo {
  std::string LineName;
  std::string AgentID;
  std::string AgentName;
  std::string Comment;
  std::string AuthCode;
  bool CallerIDNotifyEnable = false;
  std::int32_t RecordStartMode = start_mode::kGlobal;  // 0..4, or the global RecControlMode
  bool PolarityEnable = false;
  std::string RecStartKey;
  std::string RecStopKey;
  std::string WPRecStopKey;
  bool RecordEnable = true;
  bool AGCEnable = true;
  bool DtmfEnable = true;
  std::string MinRecfileLen = "00:00:03";
  std::string MaxRecfileLen = "03:00:00";
  std::int32_t MaxRecSeconds = 3 * 3600;
  bool AllDayEnable = true;             // key "24hoursEnable"
  std::array<ATimeSection, 3> TimeSec;  // keys TimeSec1.. TimeSec3

  friend bool operator==(const ALineProInfo&, const ALineProInfo&) = default;
};

// Key-control state of a channel.
struct ADTMFStartInfo {
  std::string KeyBuffer;
  DateTime LastKeyTime{};
};

// One channel's live line, call and recording state.
struct AChanInfo {
  std::int32_t ChanType = 0;
  std::string Dialled;
  std::string CallerID;
  std::string PreRingDtmf;
  DateTime FirstDtmfTime{};
  bool Incoming = false;
  DateTime FirstRingTime{};
  std::int32_t Rings = 0;
  DateTime LastRingTime{};
  DateTime MakeCallTime{};
  bool Outgoing = false;
  bool Connected = false;
  DateTime OffHookTime{};
  bool CallerIDLogged = false;
  std::int32_t CallerIDKind = 0;  // 0 not read, 1 FSK, 2 DTMF
  DateTime RecStartTime{};
  DateTime RecStopTime{};
  std::string WaveFullPath;
  std::string WaveRelPath;
  std::int32_t LineState = line_state::kOffline;
  std::int32_t RecState = rec_state::kFree;
  std::string DisplayName;
  std::int32_t DevHandle = -1;
  std::string LineKey;
  bool Opened = false;
  ALineProInfo LinePro;
  std::string SessionID;
  bool VoxOn = false;
  std::int32_t VoiceLevel = 0;
  bool Forbidden = false;
  std::int32_t StartMode = start_mode::kVoltage;
  std::string BoardName;
  std::int32_t BoardIndex = -1;
  bool BoardConnected = false;
  ADTMFStartInfo KeyCtrl;
  DateTime CallerIDTime{};
  std::string ClientIP;
  std::int32_t ClientPort = 0;
  std::string Note;
  bool WPStopPending = false;
  DateTime WPStopTime{};
  DateTime KeyStopTime{};
  std::int32_t ChanFlag = 0;
  DateTime ChanFlagTime{};
  std::int32_t ChanFlagValue = 0;
  std::int32_t DevStatus = 0;
  std::int32_t RecPaused = 0;
  bool StartedByTcp = false;
  bool VoiceMessage = false;
  bool Interested = false;
  bool InvalidNumber = false;
};

// The 960 channel records and the count of channels in use. Rows are read and
// written under the owner's ChannelTableLock (see CoreState); the count is an
// atomic so that a range check needs no lock.
struct ChannelTableData {
  std::array<AChanInfo, kMaxChannels> rows;
  std::atomic<int> ChannelCount{0};

  bool in_range(int index) const { return index >= 0 && index < ChannelCount.load(); }
};

}  // namespace kelvane::core
