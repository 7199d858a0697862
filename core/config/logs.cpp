/*
 * Formats log lines and appends them to files named by day, passing system and web lines on to the
 * main window as well. LogMessage calls the window's handler at once, while LogWebMessage queues
 * its line until DeliverQueuedLines runs. The queue and the files have separate locks, which are
 * not held together. The level filter applies only in these two Log methods; the Write methods
 * skip it.
 */
#include "core/config/logs.h"

#include <cerrno>
#include <charconv>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "core/config/home_folder.h"
#include "core/config/time_texts.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kelvane::core {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take only part of the data: of 100 bytes it may accept 60, and the next round
    // sends the other 40. A signal before any byte is written just repeats the call.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Appends `text` to `file`; `header` goes first when the file is created here.
void AppendToFile(const std::filesystem::path& file, std::string_view text,
                  std::string_view header = {}) {
  platform::UniqueFd fd;
  bool created = false;
  if (!header.empty()) {
    // Creating the file and learning that it is new are one step, so only the writer that created
    // it adds the header. If this fails, for instance because the file exists, the plain append
    // below takes over.
    created = !platform::create_new_file(file, 0644, platform::NewFileWrites::kAppend, &fd);
  }
  if (!created) {
    fd = platform::UniqueFd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  }
  if (fd.get() < 0) return;
  std::string data;
  if (created) {
    data.append(header);
    data.append(kLineEnd);
  }
  data.append(text);
  // One write of the whole text keeps lines whole even beside other writers.
  WriteAll(fd.get(), data);
}

std::string Replace(std::string_view text, bool commas) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // Works byte by byte and leaves bytes from 0x80 up alone, so UTF-8 text stays whole and the
    // length does not change.
    if (u < 0x20 || u == 0x7F || (commas && c == ',')) c = ' ';
  }
  return out;
}

}  // namespace

std::string LogField(std::string_view text) {
  return Replace(text, false);
}

std::string RecordLogField(std::string_view text) {
  return Replace(text, true);
}

// The clock, settings and texts are kept as references and must outlive this object.
Logs::Logs(std::filesystem::path home, const platform::Clock& clock,
           const Snapshot<Settings>& settings, const Snapshot<MessageTexts>& texts)
    : home_(std::move(home)), clock_(clock), settings_(settings), texts_(texts) {}

void Logs::SetOnCoreLogLine(std::function<void(const std::string&)> handler) {
  on_core_log_line_ = std::move(handler);
}

std::filesystem::path Logs::SystemLogPath(std::string_view date) const {
  return home_ / kLogsFolder / (std::string(date) + " Logs.txt");
}

std::filesystem::path Logs::WebLogPath(std::string_view date) const {
  return home_ / kLogsFolder / (std::string(date) + " WebLogs.txt");
}

std::filesystem::path Logs::RecordLogPath(std::string_view date) const {
  // Read anew on each call, so a changed file type sends the next record to the other file.
  const bool text = settings_.get()->RecLog.FileType == 1;
  return home_ / kRecLogsFolder / (std::string(date) + (text ? " RecLogs.txt" : " RecLogs.csv"));
}

std::filesystem::path Logs::NotExistNumbersPath() const {
  return home_ / kRecLogsFolder / "NotExistNums.txt";
}

bool Logs::Passes(int level) const {
  const int filter = settings_.get()->LogLevel;
  // Zero turns both logs off; otherwise it is the lowest level shown: 3 lets 3 and 4 through and
  // drops 1 and 2.
  return filter != 0 && level >= filter;
}

ALogInfo Logs::MakeInfo(std::string_view text, int level) const {
  // One reading serves both fields, so a line written at midnight cannot pair the old date with
  // the new time.
  const auto now = clock_.now();
  return ALogInfo{LocalDateText(now), LocalTimeText(now), LogField(text), std::to_string(level)};
}

std::string Logs::MainWindowLine(const ALogInfo& info) const {
  return " " + info.Time + "    " + info.Text;
}

void Logs::LogMessage(std::string_view text, int level) {
  if (!Passes(level)) return;
  const ALogInfo info = MakeInfo(text, level);
  if (on_core_log_line_) on_core_log_line_(MainWindowLine(info));
  WriteSystemLog(info);
}

void Logs::LogWebMessage(std::string_view text, int level) {
  if (!Passes(level)) return;
  const ALogInfo info = MakeInfo(text, level);
  {
    // The lock ends before the file is written, so a slow disk does not hold up
    // DeliverQueuedLines.
    std::lock_guard lock(queue_lock_);
    queued_lines_.push_back(MainWindowLine(info));
  }
  WriteWebLog(info);
}

void Logs::DeliverQueuedLines() {
  std::deque<std::string> lines;
  {
    std::lock_guard lock(queue_lock_);
    // Taking the whole queue lets the handler run without the lock; it may log web lines itself,
    // and those wait for the next delivery.
    lines.swap(queued_lines_);
  }
  // Checked after the swap: without a handler the lines are dropped rather than piling up.
  if (!on_core_log_line_) return;
  for (const std::string& line : lines)
    on_core_log_line_(line);
}

void Logs::WriteDailyLog(const std::filesystem::path& file, const ALogInfo& info) {
  int level = 0;
  std::from_chars(info.Level.data(), info.Level.data() + info.Level.size(), level);
  std::string name;
  // Levels 1 to 4 pick names 0 to 3, so level 3 gives LogWarning, and the array must keep the
  // order of the level constants. Other or unreadable levels leave the name empty.
  if (level >= kLogInformation && level <= kLogError) {
    static constexpr TextId kNames[] = {TextId::LogInformation, TextId::LogAlerting,
                                        TextId::LogWarning, TextId::LogError};
    name = (*texts_.get())[kNames[level - 1]];
  }
  // The text is cleaned here too, since the public Write methods accept an info that MakeInfo did
  // not build. With tabs blanked in both fields, the one written here is the line's only tab.
  std::string line = info.Time + " " + LogField(name) + "\t" + LogField(info.Text);
  line.append(kLineEnd);
  std::lock_guard lock(file_lock_);
  AppendToFile(file, line);
}

void Logs::WriteSystemLog(const ALogInfo& info) {
  WriteDailyLog(SystemLogPath(info.Date), info);
}

void Logs::WriteWebLog(const ALogInfo& info) {
  WriteDailyLog(WebLogPath(info.Date), info);
}

void Logs::WriteRecordLog(const ACallLogInfo& r) {
  if (!settings_.get()->RecLog.Enable) return;
  std::string line;
  auto field = [&line](std::string_view text) {
    line += RecordLogField(text);
    line += ',';
  };
  auto number = [&line](long long n) {
    line += std::to_string(n);
    line += ',';
  };
  // The order must match the 14 columns of kRecordLogHeader. Commas inside texts are blanked, as
  // nothing is quoted.
  number(r.Chan);
  number(r.CallType);
  field(r.StartDate);
  field(r.StartTime);
  field(r.CallerID);
  field(r.DTMF);
  number(r.Rings);
  number(r.RingSecs);
  field(r.DuringTime);
  field(r.WaveFilePath);
  field(r.SeqID);
  field(r.LineID);
  field(r.AgentID);
  line += RecordLogField(r.AgentName);
  line.append(kLineEnd);
  // The day of writing names the file, not the call's start: a call begun at 23:58 and logged
  // after midnight goes into the next day's file.
  const std::string date = LocalDateText(clock_.now());
  std::lock_guard lock(file_lock_);
  AppendToFile(RecordLogPath(date), line, kRecordLogHeader);
}

void Logs::AppendNotExistNumber(std::string_view number) {
  // An empty number would leave a blank line in the list.
  if (number.empty()) return;
  std::string line = LogField(number);
  line.append(kLineEnd);
  std::lock_guard lock(file_lock_);
  AppendToFile(NotExistNumbersPath(), line);
}

}  // namespace kelvane::core
