/*
 * Reads files whole, and writes, creates and renames them so that existing content is not damaged
 * halfway. Replacing a file goes through a temporary neighbour that is filled, synced and then
 * renamed over the target; until the rename, readers see the old content. Creating and renaming
 * without replacement leave the check for a taken name to the kernel, so no other process can slip
 * in between check and action.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_fd.h"

namespace kelvane::platform {
namespace {

using detail::last_error;

std::error_code write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // write() may take fewer bytes than offered; the loop goes on with the rest.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::error_code read_whole_file(const std::filesystem::path& path, std::string& out) {
  // After an error `out` holds what had been read so far, not its earlier content.
  out.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return {};
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

std::error_code write_file_atomically(const std::filesystem::path& target_in,
                                      std::string_view content, unsigned create_mode) {
  std::error_code ec;
  std::filesystem::path target = target_in;
  // rename() would replace the link itself, so the file it points to becomes the target.
  if (std::filesystem::is_symlink(target, ec)) {
    target = std::filesystem::weakly_canonical(target, ec);
    if (ec) return ec;
  }
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (!existed && errno != ENOENT) return last_error();

  // The temporary file sits beside the target because rename() cannot cross file systems.
  const std::filesystem::path folder = target.parent_path();
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + name + ".XXXXXX".
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temp = (folder / name).string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return last_error();

  auto fail = [&temp](std::error_code err) {
    ::unlink(temp.c_str());
    return err;
  };
  if (existed) {
    // Only root can give the file back to another owner; for everyone else
    // the owner is already right.
    if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
    }
  }
  // Set explicitly, since mkostemp() creates the file as 0600, and after fchown(), which may clear
  // set-id bits. An existing 0640 file stays 0640 even if create_mode is 0644.
  const mode_t mode = existed ? (st.st_mode & 07777) : static_cast<mode_t>(create_mode & 07777);
  if (::fchmod(fd.get(), mode) != 0) return fail(last_error());
  if (auto err = write_all(fd.get(), content)) return fail(err);
  // Must precede the rename, or a crash could leave the target's name on incomplete data.
  if (::fsync(fd.get()) != 0) return fail(last_error());
  // close() can still report a write error. release() keeps the destructor from closing the
  // descriptor again.
  if (::close(fd.release()) != 0) return fail(last_error());
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(last_error());

  // Make the rename itself durable.
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new content is already in place, so a failure here is not reported.
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

std::error_code create_new_file(const std::filesystem::path& path, unsigned mode,
                                NewFileWrites writes, UniqueFd* out) {
  // O_EXCL with O_CREAT never follows a symbolic link: a link is a taken name.
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  if (writes == NewFileWrites::kAppend) flags |= O_APPEND;
  // Here the umask still trims the mode, unlike with fchmod() above.
  UniqueFd fd(::open(path.c_str(), flags, static_cast<mode_t>(mode & 07777)));
  if (fd.get() < 0) return last_error();
  *out = std::move(fd);
  return {};
}

std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // Other errors, such as EEXIST for a taken name, are real answers and must not reach the
  // fallback. During the fallback the file briefly has both names.
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // A file system without the flag: a new link fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  ::unlink(from.c_str());
  return {};
}

}  // namespace kelvane::platform
