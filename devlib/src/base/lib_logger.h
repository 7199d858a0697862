#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace kelvane::platform {
class Clock;
}

namespace kelvane::tavolink {

// Levels of the library log; a message of level L is written when the
// configured level is not 0 and is at least L.
enum LogLevel : int {
  kLogOff = 0,
  kLogEmerg = 1,
  kLogAlert = 2,
  kLogCrit = 3,
  kLogError = 4,
  kLogWarn = 5,
  kLogNotice = 6,
  kLogInfo = 7,
  kLogDebug = 8,
};

// The library's daily log "tavolink_YYYYMMDD.log" in a folder that the
// library does not create. Each line opens and closes the file, so the file
// stays readable and movable while the library runs; a line that cannot be
// written is lost and nothing else happens.
class lib_logger {
 public:
  // `clock` gives the wall time of the lines (the real clock when null).
  explicit lib_logger(const platform::Clock* clock = nullptr);

  // Level 0 turns the log off.
  void configure(std::filesystem::path folder, int level);
  int level() const { return level_.load(std::memory_order_relaxed); }
  bool enabled(int message_level) const;

  // Formats like printf; the text is cut to 255 characters.
  void log(int message_level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void write(int message_level, std::string_view text);

  static const char* level_name(int level);

 private:
  const platform::Clock* clock_;
  std::atomic<int> level_{kLogOff};
  std::mutex lock_;
  std::filesystem::path folder_;
};

}  // namespace kelvane::tavolink
