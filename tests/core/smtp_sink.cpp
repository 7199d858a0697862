/*
 * Runs a small SMTP server on its own thread, so that a test can send mail to a local port and
 * look at what arrived. Run serves one connection after another; Serve answers the commands, fills
 * in a Mail and queues it after DATA. WaitMail takes mails from that queue in order of arrival,
 * with lock_ guarding it between the two threads. The destructor ends the thread through running_,
 * which the waiting loops check.
 */
#include "smtp_sink.h"

#include <cctype>
#include <chrono>
#include <string_view>
#include <utility>

#include "platform/secrets.h"

namespace kelvane::core::testing {
namespace {

// Limits each wait for a connection or for data, so an idle loop soon looks at running_ again.
constexpr int kWaitMs = 50;

// Ignores the case of `text` only, so `prefix` must be in upper case: "ehlo host" matches "EHLO".
// The cast is needed because toupper is undefined for negative char values.
bool StartsWith(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

SmtpSink::SmtpSink(bool reject_recipients) : reject_recipients_(reject_recipients) {
  if (!listener_.listen({0x7f000001, 0})) port_ = listener_.local_endpoint().port;
  thread_ = std::thread([this] { Run(); });
}

SmtpSink::~SmtpSink() {
  // Cleared before the wake, so the woken loop sees it. The join must follow, as destroying a
  // joinable thread ends the program.
  running_ = false;
  listener_.wake();
  thread_.join();
}

std::optional<SmtpSink::Mail> SmtpSink::WaitMail(int timeout_ms) {
  std::unique_lock lock(lock_);
  if (!received_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return !mails_.empty(); }))
    return std::nullopt;
  Mail mail = std::move(mails_.front());
  mails_.erase(mails_.begin());
  return mail;
}

void SmtpSink::Run() {
  while (running_) {
    auto accepted = listener_.accept(kWaitMs);
    if (accepted.status == platform::TcpListener::AcceptStatus::kAccepted) Serve(accepted.stream);
  }
}

void SmtpSink::Serve(platform::TcpStream& stream) {
  auto send = [&stream](std::string_view text) {
    stream.send_all(std::span(reinterpret_cast<const std::byte*>(text.data()), text.size()), 1000);
  };
  // TCP keeps no command borders: bytes after a CR LF stay here for the next call, and half a line
  // waits for its rest.
  std::string pending;
  // The next CR LF line, or empty optional when the peer is gone or we stop.
  auto next_line = [&]() -> std::optional<std::string> {
    while (running_) {
      const std::size_t end = pending.find("\r\n");
      if (end != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        return line;
      }
      std::byte buffer[4096];
      auto got = stream.receive(buffer, kWaitMs);
      using Status = platform::TcpStream::RecvStatus;
      if (got.status == Status::kData)
        pending.append(reinterpret_cast<const char*>(buffer), got.size);
      else if (got.status != Status::kTimeout)
        return std::nullopt;
    }
    return std::nullopt;
  };
  auto decode = [](std::string_view b64) { return platform::base64_decode(b64).value_or(""); };

  Mail mail;
  send("220 sink ready\r\n");
  while (auto line = next_line()) {
    if (StartsWith(*line, "EHLO")) {
      send("250-sink\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n");
    } else if (StartsWith(*line, "AUTH PLAIN")) {
      // 10 is the length of "AUTH PLAIN". The response may follow on the same line or, after a
      // 334, on the next.
      std::string_view rest = std::string_view(*line).substr(10);
      if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (rest.empty()) {
        send("334 \r\n");
        auto response = next_line();
        if (!response) return;
        mail.auth = decode(*response);
      } else {
        mail.auth = decode(rest);
      }
      send("235 accepted\r\n");
    } else if (StartsWith(*line, "MAIL FROM:")) {
      mail.from = line->substr(10);
      send("250 ok\r\n");
    } else if (StartsWith(*line, "RCPT TO:")) {
      // Recorded even when the recipient is refused, so a test can see who was tried.
      mail.rcpt.push_back(line->substr(8));
      send(reject_recipients_ ? "550 no such user\r\n" : "250 ok\r\n");
    } else if (StartsWith(*line, "DATA")) {
      send("354 go on\r\n");
      while (auto data_line = next_line()) {
        // Only a lone dot ends the data; other lines are kept as sent, including a doubled leading
        // dot.
        if (*data_line == ".") break;
        mail.data += *data_line + "\r\n";
      }
      send("250 queued\r\n");
      {
        std::lock_guard lock(lock_);
        // Leaves an empty Mail behind, so a second mail on this connection does not inherit
        // recipients or data.
        mails_.push_back(std::exchange(mail, Mail{}));
      }
      received_.notify_all();
    } else if (StartsWith(*line, "QUIT")) {
      send("221 bye\r\n");
      return;
    } else {
      send("250 ok\r\n");
    }
  }
}

}  // namespace kelvane::core::testing
