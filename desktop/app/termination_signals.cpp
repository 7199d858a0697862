/*
 * Carries a signal into Qt's event loop: the handler writes a byte to g_fds[1], and the notifier
 * on g_fds[0] empties the socket and emits terminationRequested(). The descriptors are shared by
 * the whole process, so two objects must not exist at once.
 */
#include "termination_signals.h"

#include <QSocketNotifier>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvane::desktop {
namespace {

// The write end for the handler; the handler may only make async-signal-safe calls.
volatile sig_atomic_t g_write_fd = -1;
int g_fds[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_write_fd >= 0) [[maybe_unused]]
    auto n = ::write(g_write_fd, &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  // Without the pair no handler is installed, and both signals keep their current action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) return;
  g_write_fd = g_fds[1];
  notifier_ = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // The non-blocking read ends the loop once the socket is empty; bytes of several signals can
    // merge into one emission.
    while (::read(g_fds[0], buffer, sizeof buffer) > 0) {
    }
    emit terminationRequested();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  // The handlers go before the descriptors are closed, so that no signal writes to a closed one.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  g_write_fd = -1;
  delete notifier_;
  notifier_ = nullptr;
  for (int& fd : g_fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace kelvane::desktop
