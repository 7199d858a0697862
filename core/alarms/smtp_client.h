#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::core {

// Where and as whom mail is sent. Port 465 means SMTP over TLS from the
// first byte; on any other port STARTTLS is used whenever the server offers
// it. An empty user name sends without logging in.
struct SmtpAccount {
  std::string host;
  int port = 25;
  std::string user;
  std::string password;  // never logged
  int connect_timeout_ms = 10000;
  int total_timeout_ms = 60000;  // the whole exchange
};

// One plain-text mail. `to` is a list of addresses separated by ',' or ';',
// each bare or as "Name <address>".
struct MailContent {
  std::string from;
  std::string to;
  std::string subject;
  std::string body;
};

// How a send ended. A connect failure covers everything up to the login;
// from the sender address on it is a send failure.
struct SmtpOutcome {
  enum class Stage { kSent, kConnectFailed, kSendFailed };
  Stage stage = Stage::kSent;
  std::string error;  // the reason, for the log

  bool sent() const { return stage == Stage::kSent; }
};

// Sends one mail and returns when the exchange is over or a time-out ran
// out; blocks the calling thread, so callers that poll run it on a worker.
// `now` is the Date header's time. Thread-safe.
SmtpOutcome SendMail(const SmtpAccount& account, const MailContent& mail,
                     std::chrono::system_clock::time_point now);

// The bare addresses of a recipient list, control characters removed and
// empty entries dropped.
std::vector<std::string> ParseAddressList(std::string_view list);
// An address or subject with CR, LF and every other control character removed.
std::string StripControls(std::string_view text);
// The message as it goes after DATA: headers, blank line, base64 body, CR LF line ends.
std::string BuildMailText(const MailContent& mail, std::chrono::system_clock::time_point now);

}  // namespace kelvane::core
