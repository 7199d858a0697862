#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"

namespace kelvane::core::testing {

// A minimal SMTP server on 127.0.0.1 (free port) that accepts every mail:
// it offers AUTH PLAIN, answers each command and keeps what it was given.
class SmtpSink {
 public:
  struct Mail {
    std::string auth;  // the decoded PLAIN response: "\0user\0password"
    std::string from;  // MAIL FROM argument, as sent
    std::vector<std::string> rcpt;
    std::string data;  // DATA up to (without) the final dot line
  };

  // `reject_recipients`: every RCPT TO is refused with 550.
  explicit SmtpSink(bool reject_recipients = false);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  std::uint16_t port() const { return port_; }
  // The next received mail within `timeout_ms`.
  std::optional<Mail> WaitMail(int timeout_ms);

 private:
  void Run();
  void Serve(platform::TcpStream& stream);

  platform::TcpListener listener_;
  std::uint16_t port_ = 0;
  bool reject_recipients_;
  std::atomic<bool> running_{true};
  std::mutex lock_;
  std::condition_variable received_;
  std::vector<Mail> mails_;
  std::thread thread_;
};

}  // namespace kelvane::core::testing
