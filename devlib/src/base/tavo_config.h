#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tavo_defaults.h"

namespace kelvane::tavolink {

class lib_logger;

// One box of section [Network].
struct BoxConfig {
  std::string ip;  // dotted address or host name
  int port = TAVO_DEFAULT_BOX_PORT;
  int channel_count = TAVO_DEFAULT_BOX_CHANNELS;
  std::string user = TAVO_DEFAULT_LOGIN;
  std::string password = TAVO_DEFAULT_LOGIN;
  std::string serial;
  std::array<int, 32> channel_types{};
};

// Everything the library reads from "tavo.ini", after defaults and limits.
struct TavoConfig {
  int heart_timeout_ms = 5000;
  std::string country = "cn";
  int country_code = 86;  // 81 for "jp"
  std::string log_level_text = "none";
  int log_level = 0;
  bool event_log = false;
  int conn_mode = TAVO_DEFAULT_CONN_MODE;
  std::vector<BoxConfig> boxes;  // [Network] Count entries
  std::string local_ip;
  int local_port = TAVO_DEFAULT_LOCAL_PORT;
  int local_port_large_data = 8101;
  std::string webmon_ip;
  int webmon_port = 8501;
  // The one address from which the web monitor takes a client.
  std::string webmon_client_ip = "127.0.0.1";
  bool dtmf_cid_enable = true;
  int dtmf_cid_min_len = 3;
  int dtmf_cid_timeout_ms = 400;
  int vox_on_level = -35;
  int vox_off_level = -45;
  int vox_run_on_ms = 2000;
  int prerecord_ms = 0;
  int offered_ring_count = 2;
  int call_analysis_polarity_only = 0;
};

struct LoadOptions {
  // Key of the protected passwords; the per-user key when not set.
  std::optional<std::filesystem::path> secret_key_file;
};

// Reads "tavo.ini" at `path` (a missing file or key gives the defaults).
// When a log level is set, `logger` is given the folder LibLogs beside the
// file first, so that the loader's own lines are logged.
TavoConfig load_config(const std::filesystem::path& path, lib_logger& logger,
                       const LoadOptions& options = {});

// "alert" 2 .. "debug" 8, without case; anything else 0.
int parse_log_level(std::string_view text);

}  // namespace kelvane::tavolink
