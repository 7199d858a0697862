/*
 * Appends levelled messages to a text file named after the local day. log() formats its arguments
 * and hands the text to write(), which filters by level, cuts the text, stamps it and appends one
 * line. The level is atomic, so a filtered message takes no lock; the mutex guards the folder and
 * the append, so lines from several threads do not mix.
 */
#include "base/lib_logger.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/text_cut.h"
#include "platform/clock.h"

namespace kelvane::tavolink {
namespace {

constexpr std::size_t kMaxMessageChars = 255;

}  // namespace

lib_logger::lib_logger(const platform::Clock* clock) : clock_(clock) {}

void lib_logger::configure(std::filesystem::path folder, int level) {
  std::lock_guard guard(lock_);
  folder_ = std::move(folder);
  level_.store(level, std::memory_order_relaxed);
}

bool lib_logger::enabled(int message_level) const {
  // One load serves both tests, so a configure() in another thread cannot change the level between
  // them.
  const int configured = level();
  return configured != kLogOff && message_level <= configured;
}

const char* lib_logger::level_name(int level) {
  static constexpr const char* kNames[] = {"emerg", "alert",  "crit", "error",
                                           "warn",  "notice", "info", "debug"};
  if (level < 1 || level > 8) return "unknown";
  return kNames[level - 1];
}

void lib_logger::log(int message_level, const char* format, ...) {
  if (!enabled(message_level)) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring uses up an argument list, so that pass gets the copy and `args` stays fresh for the
  // second pass.
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (needed > 0) {
    // The measured length leaves out the terminating zero: "abc" measures 3, gets a buffer of 4
    // and is then resized back to 3.
    text.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(needed));
  }
  va_end(args);
  write(message_level, text);
}

void lib_logger::write(int message_level, std::string_view text) {
  if (!enabled(message_level)) return;
  const std::string message = cut_chars(text, kMaxMessageChars);
  const auto now = clock_ ? clock_->now() : std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);

  char name[40];
  // The name and the stamp come from the same local time, so a line stamped just after midnight
  // goes into the new day's file.
  std::snprintf(name, sizeof name, "tavolink_%04d%02d%02d.log", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const std::string line =
      std::string(stamp) + " [" + level_name(message_level) + "] " + message + "\n";

  std::lock_guard guard(lock_);
  if (folder_.empty()) return;
  const std::filesystem::path file = folder_ / name;
  std::FILE* out = std::fopen(file.c_str(), "ae");
  if (!out) return;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
}

}  // namespace kelvane::tavolink
