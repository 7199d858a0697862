#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/config/message_texts.h"
#include "core/config/settings.h"
#include "core/model/call_log_info.h"
#include "core/model/snapshot.h"

namespace kelvane::platform {
class Clock;
}

namespace kelvane::core {

// Log levels.
inline constexpr int kLogInformation = 1;
inline constexpr int kLogAlert = 2;
inline constexpr int kLogWarning = 3;
inline constexpr int kLogError = 4;

// One log line handed to the file writers.
struct ALogInfo {
  std::string Date;  // "yyyy-mm-dd"
  std::string Time;  // "hh:nn:ss"
  std::string Text;
  std::string Level;  // the level in decimal
};

// The daily system and web logs, the daily record log and the list of numbers
// marked as not existing, all under the home folder. Every line is appended
// whole under one lock, from any thread; file errors lose the line silently.
class Logs {
 public:
  Logs(std::filesystem::path home, const platform::Clock& clock, const Snapshot<Settings>& settings,
       const Snapshot<MessageTexts>& texts);

  // The main window's handler of every shown log line; called on the thread
  // that runs LogMessage and DeliverQueuedLines (the user-interface thread).
  void SetOnCoreLogLine(std::function<void(const std::string&)> handler);

  // A line of the system log (user-interface thread).
  void LogMessage(std::string_view text, int level);
  // A line of the web log (any thread); its main-window line waits for
  // DeliverQueuedLines.
  void LogWebMessage(std::string_view text, int level);
  // Hands the queued web-log lines to OnCoreLogLine, in order (user-interface thread).
  void DeliverQueuedLines();

  void WriteSystemLog(const ALogInfo& info);
  void WriteWebLog(const ALogInfo& info);
  // One line per call record; a new file first gets the header line.
  void WriteRecordLog(const ACallLogInfo& record);
  void AppendNotExistNumber(std::string_view number);

  // Names of the day's files.
  std::filesystem::path SystemLogPath(std::string_view date) const;
  std::filesystem::path WebLogPath(std::string_view date) const;
  std::filesystem::path RecordLogPath(std::string_view date) const;
  std::filesystem::path NotExistNumbersPath() const;

  static constexpr std::string_view kRecordLogHeader =
      "Chan,Direction,StartDate,StartTime,CallerID,DTMF,RingCnt,RingSecs,Duration,FilePath,SeqID,"
      "LineName,AgentID,AgentName";

 private:
  bool Passes(int level) const;
  ALogInfo MakeInfo(std::string_view text, int level) const;
  std::string MainWindowLine(const ALogInfo& info) const;
  void WriteDailyLog(const std::filesystem::path& file, const ALogInfo& info);

  std::filesystem::path home_;
  const platform::Clock& clock_;
  const Snapshot<Settings>& settings_;
  const Snapshot<MessageTexts>& texts_;
  std::function<void(const std::string&)> on_core_log_line_;
  std::mutex file_lock_;
  std::mutex queue_lock_;
  std::deque<std::string> queued_lines_;
};

// A text field of a log line: control characters become blanks.
std::string LogField(std::string_view text);
// A text field of the record log: control characters and commas become blanks.
std::string RecordLogField(std::string_view text);

}  // namespace kelvane::core
