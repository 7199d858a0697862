/*
 * A plain record with no behaviour of its own, passed whole to CallLogStore::Insert; its dates and
 * times are text, and its defaults describe an incoming call.
 */
#pragma once

#include <cstdint>
#include <string>

#include "core/model/state_codes.h"

namespace kelvane::core {

// One call record.
struct ACallLogInfo {
  std::int32_t ID = 0;
  std::string LineID;
  // Counts from 1, whereas ChannelTableData::in_range accepts indexes from 0, so the default 0
  // names no channel.
  std::int32_t Chan = 0;  // 1-based
  std::string AgentID;
  std::string AgentName;
  std::string StartDate;   // "yyyy-mm-dd"
  std::string StartTime;   // "hh:nn:ss"
  std::string DuringTime;  // "hh:nn:ss"
  std::string CallerID;
  std::string CallerName;  // kept in memory only
  std::string DTMF;
  std::string WaveFilePath;
  std::int32_t CallType = call_type::kIncoming;
  std::int32_t Rings = 0;
  std::int32_t VIFlag = 0;
  std::int32_t BackUpFlag = 0;
  std::string CNote;
  std::string SeqID;
  std::int32_t VerID = 0;
  std::int32_t RingSecs = 0;
  std::int32_t MaxScore = 0;
  double TestScore = 0;
  double TestGrade = 0;
};

}  // namespace kelvane::core
