/*
 * Turns the ini file into a TavoConfig whose values have defaults and, for many of them, limits
 * applied. load_config() reads the log settings first, then the boxes and last the remaining
 * sections. Out-of-range numbers are treated in two ways: some are clamped to the nearest limit,
 * others fall back to a fixed value. PasswordReader lives for one load and shares one decryption
 * object among all boxes.
 */
#include "base/tavo_config.h"

#include <algorithm>
#include <memory>

#include "base/lib_logger.h"
#include "base/text_cut.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "tavo_defaults.h"

namespace kelvane::tavolink {
namespace {

// Tables::build() indexes its boards by box, so this limit must not exceed kMaxBoards.
constexpr int kMaxBoxes = TAVO_MAX_BOXES;
constexpr std::string_view kDefaultLogin = TAVO_DEFAULT_LOGIN;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: std::tolower is undefined for a negative char, which a byte above
           // 127 can be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string key(const char* format, int n) {
  char text[48];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

std::string key(const char* format, int n, int m) {
  char text[48];
  std::snprintf(text, sizeof text, format, n, m);
  return text;
}

// Reads the boxes' passwords: a protected value is decrypted, any other value
// is the password itself. A value that does not decrypt is never used.
class PasswordReader {
 public:
  // Both arguments are kept as references, so they must outlive the reader.
  PasswordReader(const LoadOptions& options, lib_logger& logger)
      : options_(options), logger_(logger) {}

  std::string read(const platform::IniFile& ini, int n) {
    const std::string stored = ini.read_string("Network", key("Password%d", n), kDefaultLogin);
    std::string password = stored;
    if (platform::SecretBox::is_protected(stored)) {
      std::optional<std::string> clear = box().unprotect(stored);
      if (!clear) {
        logger_.log(kLogError,
                    "Password%d does not decrypt: the box logs in with an empty password", n);
        // The failure becomes an empty string, so the stored protected text is not sent as if it
        // were a password.
        clear.emplace();
      }
      password = std::move(*clear);
    }
    // The cut applies to the clear password, after decryption; cutting the stored form would
    // damage a protected value.
    return cut_chars(password, 18);
  }

 private:
  platform::SecretBox& box() {
    // The decryption object is made at the first protected password and then reused, so a file
    // with plain passwords never builds one.
    if (!box_) {
      box_ = options_.secret_key_file
                 ? std::make_unique<platform::SecretBox>(*options_.secret_key_file)
                 : std::make_unique<platform::SecretBox>();
    }
    return *box_;
  }

  const LoadOptions& options_;
  lib_logger& logger_;
  std::unique_ptr<platform::SecretBox> box_;
};

}  // namespace

int parse_log_level(std::string_view text) {
  // These names differ from those of lib_logger::level_name(): "critical" is known here but "crit"
  // is not and gives 0, which turns the log off. Level 1 has no name here.
  static constexpr std::pair<std::string_view, int> kLevels[] = {
      {"alert", 2},  {"critical", 3}, {"error", 4}, {"warn", 5},
      {"notice", 6}, {"info", 7},     {"debug", 8},
  };
  for (const auto& [name, level] : kLevels) {
    if (iequals(text, name)) return level;
  }
  return 0;
}

TavoConfig load_config(const std::filesystem::path& path, lib_logger& logger,
                       const LoadOptions& options) {
  const platform::IniFile ini(path);
  TavoConfig c;

  // The default is also the lower limit: 3000 becomes 5000 and 60000 becomes 30000.
  c.heart_timeout_ms = std::clamp(ini.read_int("General", "HeartTimeoutMs", 5000), 5000, 30000);
  c.country = cut_chars(ini.read_string("General", "Country", "cn"), 49);
  c.country_code = iequals(c.country, "jp") ? 81 : 86;
  c.log_level_text = cut_chars(ini.read_string("LogInfo", "LogLevel", "none"), 49);
  c.log_level = parse_log_level(c.log_level_text);
  c.event_log = iequals(ini.read_string("LogInfo", "EvtLogEnable", "no"), "yes");
  // With level 0 the logger is left as it was, so a level set earlier stays in force.
  if (c.log_level != 0) logger.configure(path.parent_path() / "LibLogs", c.log_level);

  c.conn_mode = ini.read_int("Network", "ConnMode", TAVO_DEFAULT_CONN_MODE);
  // A negative count gives no boxes, and a count above the limit loads just the first kMaxBoxes.
  const int count = std::clamp(ini.read_int("Network", "Count", 0), 0, kMaxBoxes);
  PasswordReader passwords(options, logger);
  int default_password_boxes = 0;
  c.boxes.resize(count);
  // Keys count from 1 and the vector from 0: "IP1" fills boxes[0].
  for (int n = 1; n <= count; ++n) {
    BoxConfig& box = c.boxes[n - 1];
    box.ip = cut_chars(ini.read_string("Network", key("IP%d", n)), 98);
    box.port = ini.read_int("Network", key("Port%d", n), TAVO_DEFAULT_BOX_PORT);
    const int channels =
        ini.read_int("Network", key("Board%dChanCount", n), TAVO_DEFAULT_BOX_CHANNELS);
    // A count out of range on either side becomes the maximum, so -1 gives the maximum and not 0.
    // The maximum must not exceed the 32 entries of channel_types.
    box.channel_count =
        (channels < 0 || channels > TAVO_MAX_BOX_CHANNELS) ? TAVO_MAX_BOX_CHANNELS : channels;
    box.user = cut_chars(ini.read_string("Network", key("User%d", n), kDefaultLogin), 28);
    box.password = passwords.read(ini, n);
    // Compared after decryption, so a protected value that holds the default is counted too.
    if (box.password == kDefaultLogin) ++default_password_boxes;
    box.serial = cut_chars(ini.read_string("Network", key("Serial%d", n)), 28);
    for (int m = 1; m <= box.channel_count; ++m) {
      const int type =
          ini.read_int("Network", key("Board%dChan%dType", n, m), TAVO_DEFAULT_CHAN_TYPE);
      // Types 1 to 6 are kept; 0, negative or larger values become the default type.
      box.channel_types[m - 1] = (type <= 0 || type > 6) ? TAVO_DEFAULT_CHAN_TYPE : type;
    }
  }
  if (default_password_boxes > 0) {
    logger.log(kLogWarn, "the default box login password is in use for %d box(es)",
               default_password_boxes);
  }

  c.local_ip = cut_chars(ini.read_string("LocalIP", "IP"), 19);
  c.local_port = ini.read_int("LocalIP", "Port", TAVO_DEFAULT_LOCAL_PORT);
  c.local_port_large_data = ini.read_int("LocalIP", "PortLargeData", 8101);
  c.webmon_ip = cut_chars(ini.read_string("WebMon", "IP"), 19);
  c.webmon_port = ini.read_int("WebMon", "Port", 8501);
  c.webmon_client_ip = cut_chars(ini.read_string("WebMon", "ClientIP", "127.0.0.1"), 19);
  c.dtmf_cid_enable = iequals(ini.read_string("DTMFCID", "Enable", "yes"), "yes");
  c.dtmf_cid_min_len = std::max(ini.read_int("DTMFCID", "MinLen", 3), 1);
  c.dtmf_cid_timeout_ms = ini.read_int("DTMFCID", "Timeout", 400);
  c.vox_on_level = ini.read_int("VOX", "OnLevel", -35);
  c.vox_off_level = ini.read_int("VOX", "OffLevel", -45);
  c.vox_run_on_ms = ini.read_int("VOX", "RunOn", 2000);
  c.prerecord_ms = std::clamp(ini.read_int("PreRecord", "PreRecordMs", 0), 0, 1000);
  const int rings = ini.read_int("Mobile", "OfferedRingCnt", 2);
  // Out of range falls back to 2 and is not clamped: 9 gives 2, not 5.
  c.offered_ring_count = (rings < 1 || rings > 5) ? 2 : rings;
  c.call_analysis_polarity_only = ini.read_int("FXO", "CallAnalysisPolarityOnly", 0);
  return c;
}

}  // namespace kelvane::tavolink
