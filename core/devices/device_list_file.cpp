/*
 * Moves the device list between "tavo.ini" and DeviceListFile. Reading fills in defaults, limits
 * the counts and decrypts passwords, and sets aside in each row the channel types and any password
 * it cannot decrypt. Writing gathers all entries first, then looks through the keys already in the
 * file for those the list no longer covers, and hands both sets to the ini file in one call.
 * BoxKey builds the per-box key names and ParseBoxKey takes them apart, so a new per-box key has
 * to be added to both the writing code and the table in ParseBoxKey.
 */
#include "core/devices/device_list_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/secrets.h"

namespace kelvane::core {
namespace {

constexpr std::string_view kNetwork = "Network";
constexpr std::string_view kLocalIP = "LocalIP";
// The file holds the boxes' protected passwords.
constexpr unsigned kFileMode = 0600;

// The number goes between the two parts: "Board", 2 and "ChanCount" give "Board2ChanCount".
std::string BoxKey(std::string_view prefix, int n, std::string_view suffix = {}) {
  std::string key(prefix);
  key.append(std::to_string(n)).append(suffix);
  return key;
}

// Box 2, channel 3 gives "Board2Chan3Type"; both numbers start at 1.
std::string ChannelTypeKey(int n, int m) {
  return BoxKey("Board", n, "Chan" + std::to_string(m) + "Type");
}

// The library's reading of a box's channel count.
int LimitedChannelCount(int count) {
  // A negative count becomes the maximum, not 0, while 0 itself stays 0.
  return (count < 0 || count > TAVO_MAX_BOX_CHANNELS) ? TAVO_MAX_BOX_CHANNELS : count;
}

// The channels whose type is written: one per channel, at most 32.
int WrittenChannelTypes(const DeviceListRow& row) {
  // A row edited in memory has not been through LimitedChannelCount, so the count is limited again
  // here; a negative one writes no types.
  return std::clamp(row.channel_count, 0, TAVO_MAX_BOX_CHANNELS);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for negative char values, hence the casts to unsigned char.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// A number as the library would have written it (no sign, no leading zero)
// at the start of `text`, which is advanced past it.
std::optional<int> TakeNumber(std::string_view& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars itself accepts "-5" and "007", so the first character is checked too. Empty text
  // and a number too large for int already show in ec, so front() is not reached on empty text.
  if (ec != std::errc() || end == text.data() || text.front() == '0' || text.front() == '-')
    return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The box number of a per-box key, and the channel number of a channel-type
// key (0 for other keys of the box). Empty for keys that are not the list's.
struct BoxKeyRef {
  // At least 1 in a parsed key, since TakeNumber refuses 0; WriteDeviceList relies on this when it
  // indexes the rows with box - 1.
  int box = 0;
  int channel = 0;
};

// "Board2Chan3Type" matches the prefix "Board" and gives box 2, leaving "Chan3Type". That is not
// "ChanCount", so "Chan" is cut off, 3 is taken as the channel and the remaining "Type" completes
// the key: the result is {2, 3}.
std::optional<BoxKeyRef> ParseBoxKey(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kBoxKeys[] = {
      {"IP", ""},       {"Port", ""},    {"Serial", ""},      {"User", ""},
      {"Password", ""}, {"Comment", ""}, {"CLBoard", "Type"}, {"Board", "ChanCount"},
  };
  for (const auto& [prefix, suffix] : kBoxKeys) {
    if (!StartsWithNoCase(key, prefix)) continue;
    std::string_view rest = key.substr(prefix.size());
    const auto n = TakeNumber(rest);
    if (!n) continue;
    // Equal sizes turn the prefix test into a whole match, so "IP3x" is not taken for a key of box
    // 3.
    if (rest.size() == suffix.size() && StartsWithNoCase(rest, suffix)) return BoxKeyRef{*n, 0};
    if (prefix == "Board" && StartsWithNoCase(rest, "Chan")) {
      rest.remove_prefix(4);
      const auto m = TakeNumber(rest);
      if (m && rest.size() == 4 && StartsWithNoCase(rest, "Type")) return BoxKeyRef{*n, *m};
    }
  }
  return std::nullopt;
}

// Gives the clear password, or nothing when a protected one does not decrypt; the stored form then
// goes into the row so that WriteDeviceList can put it back.
std::optional<std::string> ReadPassword(const platform::IniFile& ini, int n,
                                        platform::SecretBox& secrets, DeviceListRow& row) {
  const std::string stored = ini.read_string(kNetwork, BoxKey("Password", n), TAVO_DEFAULT_LOGIN);
  if (!platform::SecretBox::is_protected(stored)) return stored;
  auto clear = secrets.unprotect(stored);
  if (!clear) row.kept_protected_password = stored;
  return clear;
}

}  // namespace

DeviceListFile ReadDeviceList(const std::filesystem::path& tavo_ini, platform::SecretBox& secrets) {
  const platform::IniFile ini(tavo_ini);
  DeviceListFile list;
  list.local_ip = ini.read_string(kLocalIP, "IP");
  list.local_port = std::to_string(ini.read_int(kLocalIP, "Port", TAVO_DEFAULT_LOCAL_PORT));
  const int mode = ini.read_int(kNetwork, "ConnMode", TAVO_DEFAULT_CONN_MODE);
  // A mode other than the boxes-connect value reads as the PC connecting.
  list.conn_mode =
      mode == TAVO_CONN_MODE_BOXES_CONNECT ? kConnModeBoxesConnect : kConnModePcConnects;
  // A negative Count would become a huge size in resize, so it is raised to 0; boxes past
  // TAVO_MAX_BOXES are not read.
  const int count = std::clamp(ini.read_int(kNetwork, "Count", 0), 0, TAVO_MAX_BOXES);
  list.rows.resize(count);
  for (int n = 1; n <= count; ++n) {
    DeviceListRow& row = list.rows[n - 1];
    row.address = ini.read_string(kNetwork, BoxKey("IP", n));
    row.port = ini.read_int(kNetwork, BoxKey("Port", n), TAVO_DEFAULT_BOX_PORT);
    row.channel_count = LimitedChannelCount(
        ini.read_int(kNetwork, BoxKey("Board", n, "ChanCount"), TAVO_DEFAULT_BOX_CHANNELS));
    row.serial = ini.read_string(kNetwork, BoxKey("Serial", n));
    row.user = ini.read_string(kNetwork, BoxKey("User", n), TAVO_DEFAULT_LOGIN);
    row.password = ReadPassword(ini, n, secrets, row).value_or("");
    row.comment = ini.read_string(kNetwork, BoxKey("Comment", n));
    row.board_type = ini.read_int(kNetwork, BoxKey("CLBoard", n, "Type"), kBoardTypeRecording);
    // Sized from the limited channel count, so WriteDeviceList finds as many types as channels and
    // keeps them.
    row.kept_channel_types.resize(row.channel_count);
    for (int m = 1; m <= row.channel_count; ++m)
      row.kept_channel_types[m - 1] =
          ini.read_int(kNetwork, ChannelTypeKey(n, m), TAVO_DEFAULT_CHAN_TYPE);
  }
  return list;
}

std::error_code WriteDeviceList(const std::filesystem::path& tavo_ini, const DeviceListFile& list,
                                platform::SecretBox& secrets) {
  platform::IniFile ini(tavo_ini, kFileMode);
  using Entry = platform::IniFile::Entry;
  // Entries collect here and reach the file only through write_many at the end, so the early
  // return on a failed protect leaves the file untouched.
  std::vector<Entry> writes;
  const auto put = [&writes](std::string_view section, std::string key, std::string value) {
    writes.push_back(Entry{std::string(section), std::move(key), std::move(value)});
  };
  put(kLocalIP, "IP", list.local_ip);
  put(kLocalIP, "Port", list.local_port);
  put(kNetwork, "ConnMode", std::to_string(list.conn_mode + 1));
  const int count = static_cast<int>(list.rows.size());
  put(kNetwork, "Count", std::to_string(count));
  for (int n = 1; n <= count; ++n) {
    const DeviceListRow& row = list.rows[n - 1];
    put(kNetwork, BoxKey("IP", n), row.address);
    put(kNetwork, BoxKey("Port", n), std::to_string(row.port));
    put(kNetwork, BoxKey("Board", n, "ChanCount"), std::to_string(row.channel_count));
    put(kNetwork, BoxKey("Serial", n), row.serial);
    put(kNetwork, BoxKey("User", n), row.user);
    // The kept form comes first: the row's password is empty when decryption failed, and
    // protecting that would replace the stored password with an empty one.
    std::optional<std::string> password = row.kept_protected_password;
    if (!password) password = secrets.protect(row.password);
    if (!password) return std::make_error_code(std::errc::permission_denied);
    put(kNetwork, BoxKey("Password", n), std::move(*password));
    put(kNetwork, BoxKey("Comment", n), row.comment);
    put(kNetwork, BoxKey("CLBoard", n, "Type"), std::to_string(row.board_type));
    const int channels = WrittenChannelTypes(row);
    // Types as read are used while their number fits the channel count. An edited row has none, so
    // with 8 channels the sizes 0 and 8 differ and all 8 get the type of the box.
    const bool kept = static_cast<int>(row.kept_channel_types.size()) == channels;
    const int type =
        row.board_type == kBoardTypeMobile ? TAVO_CHAN_TYPE_MOBILE : TAVO_CHAN_TYPE_RECORDING;
    for (int m = 1; m <= channels; ++m)
      put(kNetwork, ChannelTypeKey(n, m),
          std::to_string(kept ? row.kept_channel_types[m - 1] : type));
  }

  std::vector<Entry> erased;
  for (const std::string& key : ini.keys(kNetwork)) {
    const auto ref = ParseBoxKey(key);
    if (!ref) continue;
    // With 2 boxes in the list "IP3" is erased; with 8 channels in box 1 "Board1Chan9Type" is
    // erased.
    const bool beyond_list = ref->box > count;
    // beyond_list has to be ruled out before the row is looked up, or the index would run past the
    // rows.
    const bool beyond_channels = ref->channel > 0 && !beyond_list &&
                                 ref->channel > WrittenChannelTypes(list.rows[ref->box - 1]);
    if (beyond_list || beyond_channels) erased.push_back(Entry{std::string(kNetwork), key, {}});
  }
  return ini.write_many(writes, erased);
}

std::error_code WriteBoxComment(const std::filesystem::path& tavo_ini, int n,
                                std::string_view comment) {
  platform::IniFile ini(tavo_ini, kFileMode);
  return ini.write_many({{std::string(kNetwork), BoxKey("Comment", n), std::string(comment)}});
}

}  // namespace kelvane::core
