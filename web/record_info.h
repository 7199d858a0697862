#pragma once

#include <string>

namespace kelvane::web {

// One row of a web result page, read from CallLogTable with its texts
// trimmed.
struct TRecordInfo {
  int ID = 0;
  std::string DirectionPicture;  // "callin.gif", ...; empty for an unknown CallType
  std::string DirectionText;
  int Chan = 0;
  std::string StartDate;
  std::string StartTime;
  std::string LineID;
  std::string AgentID;
  std::string AgentName;
  int Rings = 0;
  std::string CallerID;
  std::string DTMF;
  std::string RemoteName;  // the phone book's name of the other party
  std::string DuringTime;  // "hh:nn:ss"
  std::string WaveFilePath;
  std::string SeqID;
  int MaxScore = 0;
  double TestScore = 0;
  double TestGrade = 0;

  friend bool operator==(const TRecordInfo&, const TRecordInfo&) = default;
};

}  // namespace kelvane::web
