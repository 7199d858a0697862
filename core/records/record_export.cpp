#include "core/records/record_export.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "core/config/logs.h"
#include "core/config/text_format.h"
#include "core/db/call_log_file.h"
#include "core/records/work_folder.h"
#include "core/state/core_state.h"

namespace kelvane::core::records {
namespace {

namespace fs = std::filesystem;

// Closes the descriptor on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Buffered writes to a descriptor; false once any write failed.
class TextSink {
 public:
  explicit TextSink(int fd) : fd_(fd) {}
  void Append(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kChunk) Flush();
  }
  bool Flush() {
    std::string_view rest = buffer_;
    while (ok_ && !rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok_ = false;
      else
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  int fd_;
  std::string buffer_;
  bool ok_ = true;
};

// The records as text lines into `file`; false when stopped or failed.
bool WriteText(std::span<const ACallLogInfo> records, const fs::path& file,
               const CallTextColumns& columns, const ActionProgress& control) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) return false;
  TextSink out(fd.get());
  std::string line;
  for (std::size_t i = 0; i < columns.names.size(); ++i) {
    if (i > 0) line += ',';
    line += columns.names[i];
  }
  out.Append(line);
  out.Append("\r\n");
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (control.stop.stop_requested()) return false;
    line.clear();
    for (std::size_t i = 0; i < columns.ids.size(); ++i) {
      if (i > 0) line += ',';
      if (columns.cell_text) line += columns.cell_text(columns.ids[i], records[r]);
    }
    out.Append(line);
    out.Append("\r\n");
    if (control.progress) control.progress(r + 1, records.size());
  }
  return out.Flush() && ::fsync(fd.get()) == 0 && fd.Close();
}

// The records upserted into the new database `file`, in steps of about a
// hundredth (at most kDatStep records): one transaction each, as committing
// every record alone costs more than the writing; false when stopped or
// failed.
bool WriteDatabase(std::span<const ACallLogInfo> records, const fs::path& file,
                   const ActionProgress& control) {
  constexpr std::size_t kDatStep = 1000;
  const std::size_t step = std::clamp<std::size_t>(records.size() / 100, 1, kDatStep);
  // A connection of its own, closed when this ends, so that the file is
  // released before it is moved.
  CallLogFiles files;
  for (std::size_t done = 0; done < records.size();) {
    if (control.stop.stop_requested()) return false;
    const auto part = records.subspan(done, std::min(step, records.size() - done));
    if (files.SaveCallLogsUpsert(part, file) != 0) return false;
    done += part.size();
    if (control.progress) control.progress(done, records.size());
  }
  return true;
}

}  // namespace

bool ExportsAsDatabase(const fs::path& file) {
  return file.extension().native() == ".dat";
}

ExportOutcome ExportRecords(const RecordActionEnv& env, std::span<const ACallLogInfo> records,
                            const fs::path& file, const CallTextColumns& columns,
                            const ActionProgress& control) {
  ExportOutcome out;
  if (records.empty()) return out;
  const WorkFolder work(file);
  if (!work.ok()) return out;
  const fs::path part = work.Part();
  const bool written = ExportsAsDatabase(file) ? WriteDatabase(records, part, control)
                                               : WriteText(records, part, columns, control);
  if (!written) {
    out.cancelled = control.stop.stop_requested();
    return out;
  }
  if (!work.Place()) return out;
  out.done = true;
  out.exported = static_cast<int>(records.size());
  const auto texts = env.state.Texts.get();
  out.log.push_back(
      {FormatText((*texts)[TextId::LogExportRecordsEnd], {std::int64_t{out.exported}}), kLogAlert});
  return out;
}

}  // namespace kelvane::core::records
