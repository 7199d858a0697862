/*
 * Builds a plain-text mail and sends it through libcurl in one blocking call. SendMail checks the
 * recipients and the server and has BuildMailText produce the whole message up front; ReadPayload
 * then feeds it to libcurl piece by piece. WatchCommands observes the outgoing commands and sets a
 * flag that decides whether a failure counts as connecting or sending. Addresses and the subject
 * pass through StripControls and TrimText before they reach a header or the envelope.
 */
#include "core/alarms/smtp_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "core/config/time_texts.h"
#include "platform/secrets.h"

namespace kelvane::core {
namespace {

constexpr int kSmtpsPort = 465;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Base64(std::string_view text) {
  return platform::base64_encode(
      std::span(reinterpret_cast<const std::byte*>(text.data()), text.size()));
}

// A subject that is not plain ASCII goes as encoded words of at most 45
// bytes of text each, cut between characters.
std::string EncodeSubject(std::string_view subject) {
  if (IsAscii(subject)) return std::string(subject);
  std::string out;
  while (!subject.empty()) {
    std::size_t n = std::min<std::size_t>(45, subject.size());
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a
    // character's first byte. With two-byte characters throughout, the byte at index 45 is a
    // continuation and n becomes 44. A word of 45 bytes takes 60 base64 characters plus 12 of
    // framing, 72 in all, within the limit of 75 for an encoded word.
    while (n < subject.size() && n > 0 && (static_cast<unsigned char>(subject[n]) & 0xC0) == 0x80)
      --n;
    // A long run of continuation bytes at the start drives n to 0; the plain cut keeps the loop
    // moving forward.
    if (n == 0) n = std::min<std::size_t>(45, subject.size());
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(subject.substr(0, n)) + "?=";
    subject.remove_prefix(n);
  }
  return out;
}

std::string DateHeader(std::chrono::system_clock::time_point now) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // UTC matches the fixed +0000 below, and the name tables keep the header in English whatever the
  // locale.
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday % 7],
                tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

std::string WrapBase64(std::string_view encoded) {
  std::string out;
  while (!encoded.empty()) {
    // Base64 lines in mail hold at most 76 characters: 80 encoded characters become lines of 76
    // and 4. An empty body adds no line.
    const std::size_t n = std::min<std::size_t>(76, encoded.size());
    out.append(encoded.substr(0, n));
    out += "\r\n";
    encoded.remove_prefix(n);
  }
  return out;
}

struct Upload {
  std::string text;
  std::size_t offset = 0;
};

// Returning 0 tells libcurl that the upload is complete. For 100 bytes of text and a 64-byte
// buffer, successive calls return 64, 36 and then 0.
std::size_t ReadPayload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t n = std::min(size * count, upload->text.size() - upload->offset);
  std::memcpy(buffer, upload->text.data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// Watches the commands going out: from MAIL FROM on, a failure belongs to
// the send. Nothing of the data (the login included) is kept.
int WatchCommands(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  constexpr std::string_view kMailFrom = "MAIL FROM";
  // The data is not null-terminated, so its length is checked before comparing. The type test
  // limits the match to outgoing commands.
  if (type == CURLINFO_HEADER_OUT && size >= kMailFrom.size() &&
      std::memcmp(data, kMailFrom.data(), kMailFrom.size()) == 0)
    *static_cast<bool*>(user) = true;
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

SmtpOutcome Failed(SmtpOutcome::Stage stage, std::string error) {
  return SmtpOutcome{stage, std::move(error)};
}

}  // namespace

std::string StripControls(std::string_view text) {
  std::string out;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
  // comparison, which would drop UTF-8 text. Removing CR and LF keeps a setting from starting a
  // header line of its own.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  return out;
}

std::vector<std::string> ParseAddressList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(",;");
    std::string_view item = list.substr(0, end);
    // The last entry has no separator after it, so the list is emptied to end the loop. "Name
    // <x>;;y" yields x and y, as the entry between the two separators is empty.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    const std::size_t open = item.find('<');
    const std::size_t close = item.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
      item = item.substr(open + 1, close - open - 1);
    std::string address(TrimText(StripControls(item)));
    if (!address.empty()) out.push_back(std::move(address));
  }
  return out;
}

std::string BuildMailText(const MailContent& mail, std::chrono::system_clock::time_point now) {
  std::string to;
  for (const std::string& address : ParseAddressList(mail.to)) {
    if (!to.empty()) to += ", ";
    to += address;
  }
  std::string text;
  text += "Date: " + DateHeader(now) + "\r\n";
  text += "From: " + std::string(TrimText(StripControls(mail.from))) + "\r\n";
  text += "To: " + to + "\r\n";
  // Controls are stripped before encoding, because EncodeSubject adds CR LF folds of its own that
  // must stay.
  text += "Subject: " + EncodeSubject(TrimText(StripControls(mail.subject))) + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += "Content-Transfer-Encoding: base64\r\n\r\n";
  text += WrapBase64(Base64(mail.body));
  return text;
}

SmtpOutcome SendMail(const SmtpAccount& account, const MailContent& mail,
                     std::chrono::system_clock::time_point now) {
  using Stage = SmtpOutcome::Stage;
  GlobalInit();
  const std::string from = StripControls(TrimText(mail.from));
  const std::vector<std::string> recipients = ParseAddressList(mail.to);
  if (recipients.empty()) return Failed(Stage::kSendFailed, "no recipient address");

  std::unique_ptr<CURLU, CurlDeleter> url(curl_url());
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!url || !curl) return Failed(Stage::kConnectFailed, "out of memory");
  const std::string host = StripControls(TrimText(account.host));
  const std::string port = std::to_string(account.port);
  if (account.port < 1 || account.port > 65535 ||
      curl_url_set(url.get(), CURLUPART_SCHEME, account.port == kSmtpsPort ? "smtps" : "smtp", 0) !=
          CURLUE_OK ||
      host.empty() || curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK)
    return Failed(Stage::kConnectFailed, "invalid mail server: " + host + ":" + port);

  CURL* c = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  bool sending = false;
  Upload upload{BuildMailText(mail, now)};
  curl_slist* head = nullptr;
  for (const std::string& address : recipients) {
    curl_slist* next = curl_slist_append(head, ("<" + address + ">").c_str());
    if (next == nullptr) {
      // A failed append leaves the old list intact, so it is freed here; the unique_ptr takes over
      // only after the loop.
      curl_slist_free_all(head);
      return Failed(Stage::kConnectFailed, "out of memory");
    }
    head = next;
  }
  const std::unique_ptr<curl_slist, CurlDeleter> rcpt(head);
  const std::string mail_from = "<" + from + ">";
  const std::string user(TrimText(account.user));
  const std::string password(TrimText(account.password));

  // libcurl copies the string options but keeps plain pointers to the URL handle, error buffer,
  // recipient list, upload and flag, so these locals have to stay alive through curl_easy_perform.
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(account.connect_timeout_ms));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(account.total_timeout_ms));
  if (account.port != kSmtpsPort)
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  if (!user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mail_from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadPayload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &WatchCommands);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &sending);
  // The debug function is called only in verbose mode. Without this option the flag would stay
  // false and every failed transfer would be reported as kConnectFailed.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds WatchCommands only

  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) return {};
  // The error buffer may stay empty, so the general text for the code is the fallback. A rejected
  // login comes before MAIL FROM and gives kConnectFailed; a rejected recipient comes after it and
  // gives kSendFailed.
  std::string reason = error[0] != '\0' ? std::string(error) : curl_easy_strerror(code);
  return Failed(sending ? Stage::kSendFailed : Stage::kConnectFailed, std::move(reason));
}

}  // namespace kelvane::core
