/*
 * Ties the program to a freedesktop session: it maintains the entry that starts the program at
 * logon and opens files, web addresses and mail drafts through the xdg tools. The openers check
 * their input and pass an argument list to start_detached(), which execs without a shell, so
 * nothing is quoted there. The autostart entry does need quoting, in two layers: the Exec
 * argument, then the string value. Reading it back undoes only the outer layer. A successful
 * launch means that exec worked, not that the tool did its job.
 */
#include "platform/desktop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace kelvane::platform {
namespace {

constexpr std::string_view kAutostartName = "sorvic.desktop";
constexpr std::string_view kLogonSwitch = "-logon";

std::error_code errc(std::errc e) {
  return std::make_error_code(e);
}

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() gives -1 when the system names no limit; the fixed size then stands in.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_dir;
  }
  return {};
}

// One argument of a desktop entry's Exec value.
std::string quote_exec_argument(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  // An empty argument has to be quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string_view::npos) {
    out = arg;
  } else {
    out = '"';
    for (char c : arg) {
      // These four keep a special meaning inside double quotes. /a$b comes out as "/a\$b", and
      // escape_value() later doubles that backslash.
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  // Done after the quoting so that it covers both branches: /opt/50%/app needs no quotes but still
  // becomes /opt/50%%/app.
  std::string escaped;  // '%' starts a field code
  for (char c : out) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

// The escapes of a desktop entry's string values.
std::string escape_value(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string unescape_value(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has no partner and is kept, as is one before an unknown letter.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += s[i];
        break;
    }
  }
  return out;
}

// The program's path by the PATH search that execvp would make; done before
// fork so that the child calls only async-signal-safe functions.
std::optional<std::string> find_program(const std::string& name) {
  auto runnable = [](const std::string& p) {
    struct stat st {};
    // The regular-file test matters because folders usually carry the execute bit as well.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) {
    if (runnable(name)) return name;
    return std::nullopt;
  }
  const char* env = std::getenv("PATH");
  std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = path.find(':');
    // Without a colon, substr() takes all that is left, so the last entry is still tried before
    // the loop gives up.
    const std::string dir(path.substr(0, colon));
    // An empty entry would mean the current folder: never searched here.
    if (!dir.empty() && runnable(dir + "/" + name)) return dir + "/" + name;
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

// Between fork and exec: async-signal-safe calls only.
void report_errno(int fd, int err) {
  // A pipe takes so few bytes whole or not at all, so the reader never sees part of a number.
  while (::write(fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
}

// Starts `args` (args[0] is searched in PATH) as a process of its own and does
// not wait for it: a middle process forks the program and exits at once, so
// no child is left to reap. Whether exec succeeded comes back through a pipe
// that exec closes.
std::error_code start_detached(const std::vector<std::string>& args) {
  const auto program = find_program(args.front());
  if (!program) return errc(std::errc::no_such_file_or_directory);
  // Borrows the strings of `args`. It is filled before fork because allocating in the child could
  // hang on a lock that another thread held at that moment.
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {errno, std::generic_category()};
  const pid_t middle = ::fork();
  if (middle < 0) {
    // Saved first, since close() may overwrite errno.
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return {err, std::generic_category()};
  }
  if (middle == 0) {
    const pid_t child = ::fork();
    if (child != 0) {
      if (child < 0) report_errno(fds[1], errno);
      // Unlike exit(), this runs no exit handlers and flushes no stdio buffers inherited from the
      // parent.
      _exit(0);
    }
    ::setsid();
    // A blocked signal stays blocked across exec, and an ignored SIGPIPE stays ignored; the
    // program should start with neither.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // Sockets and files of this program stay out of the handler (a browser
    // would otherwise hold the web server's port).
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program->c_str(), argv.data(), environ);
    // Reached only when execve() failed. The descriptors were merely marked close-on-exec above,
    // so the pipe can still carry the error.
    report_errno(fds[1], errno);
    _exit(127);
  }
  ::close(fds[1]);
  int child_errno = 0;
  ssize_t n;
  do {
    // Ends with 0 bytes once the last copy of the write end is closed, which is why the parent
    // closed its own first. A full int means that the second fork or the exec failed with that
    // errno.
    n = ::read(fds[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof child_errno)) return {child_errno, std::generic_category()};
  return {};
}

bool is_web_url(std::string_view s) {
  auto starts_with_nocase = [&](std::string_view prefix) {
    return s.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char p, char c) {
             return p == ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
           });
  };
  return starts_with_nocase("http://") || starts_with_nocase("https://");
}

bool looks_like_scheme(std::string_view s) {
  const auto colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The first character must be a letter: "mailto:x" passes, "3d:x" does not.
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin() + 1, s.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
    return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::filesystem::path autostart_file() {
  std::filesystem::path config;
  // A relative value is ignored and the default under the home folder is used.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else {
    config = home_folder() / ".config";
  }
  return config / "autostart" / kAutostartName;
}

std::error_code write_autostart(const std::filesystem::path& program) {
  const std::string path = program.string();
  // A newline in the path would end the Exec line and let the remainder be read as further keys.
  if (!program.is_absolute() || has_control(path) || !is_valid_utf8(path)) {
    return errc(std::errc::invalid_argument);
  }
  // Quoting comes before escape_value() because a reader undoes them in reverse: it unescapes the
  // value, then splits it into arguments.
  const std::string exec = quote_exec_argument(path) + " " + std::string(kLogonSwitch);
  const std::string content =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Sorvic\n"
      "Exec=" +
      escape_value(exec) +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  const std::filesystem::path file = autostart_file();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return ec;
  return write_file_atomically(file, content, 0644);
}

std::error_code remove_autostart() {
  std::error_code ec;
  // A file that does not exist is no error here, so removing twice succeeds.
  std::filesystem::remove(autostart_file(), ec);
  return ec;
}

std::optional<std::string> read_autostart() {
  std::string text;
  // Any read failure, not just a missing file, is reported as no autostart.
  if (read_whole_file(autostart_file(), text)) return std::nullopt;
  std::optional<std::string> exec;
  bool in_entry = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      // Other groups can have an Exec key of their own, which must not be taken for the program's.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    while (key.ends_with(' '))
      key.remove_suffix(1);
    std::string_view value = line.substr(eq + 1);
    while (value.starts_with(' '))
      value.remove_prefix(1);
    // Hidden=true marks an entry as deleted. It wins even after an Exec line was found, which is
    // why the loop does not stop at Exec.
    if (key == "Hidden" && value == "true") return std::nullopt;
    // The first Exec counts. Its value keeps the argument quotes, doubled percent signs and the
    // switch.
    if (key == "Exec" && !exec) exec = unescape_value(value);
  }
  return exec;
}

std::error_code open_with_desktop(std::string_view target) {
  if (target.empty() || has_control(target)) return errc(std::errc::invalid_argument);
  if (is_web_url(target)) return start_detached({"xdg-open", std::string(target)});
  std::error_code ec;
  const std::filesystem::path path(target);
  const auto status = std::filesystem::status(path, ec);
  // Devices, sockets and pipes are not opened; they fall through to the errors below.
  if (!ec && (std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status))) {
    // Absolute, so that a name like "-x" or "a:b" is never taken for an option or a URL.
    return start_detached({"xdg-open", std::filesystem::absolute(path, ec).string()});
  }
  // Tested after the file lookup, so an existing file called "a:b" opens, while "mailto:x" is
  // refused as an argument.
  if (looks_like_scheme(target)) return errc(std::errc::invalid_argument);
  return errc(std::errc::no_such_file_or_directory);
}

std::error_code compose_mail(const MailDraft& draft) {
  // Program arguments end at the first NUL, so any text behind it would be lost silently. Newlines
  // are allowed, as a body may have several lines.
  auto has_nul = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
  if (has_nul(draft.subject) || has_nul(draft.body)) return errc(std::errc::invalid_argument);
  std::vector<std::string> args = {"xdg-email", "--utf8"};
  if (!draft.attachment.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(draft.attachment, ec)) {
      return errc(std::errc::no_such_file_or_directory);
    }
    args.push_back("--attach");
    // An absolute path cannot begin with a dash and so be read as an option.
    args.push_back(std::filesystem::absolute(draft.attachment, ec).string());
  }
  if (!draft.subject.empty()) {
    args.push_back("--subject");
    args.push_back(draft.subject);
  }
  if (!draft.body.empty()) {
    args.push_back("--body");
    args.push_back(draft.body);
  }
  return start_detached(args);
}

}  // namespace kelvane::platform
