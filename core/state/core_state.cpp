/*
 * Initialises, loads and saves the state that the core's threads share. Settings, texts and column
 * sets are published as snapshots, while tables and lists are changed under their mutexes.
 * InitGlobals has to run before LoadSettings, because it clears the lists and publishes default
 * settings. The functions that save open system.ini afresh, write their keys and then restrict the
 * file's permissions.
 */
#include "core/state/core_state.h"

#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/config/settings_file.h"
#include "core/config/text_format.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"

namespace kelvane::core {
namespace {

// system.ini holds protected passwords and hashes.
constexpr unsigned kSystemIniMode = 0600;

// Replaces the whole mode, so group and other bits are dropped. A failure is ignored and does not
// alter the result of the save.
void KeepPrivate(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace, ec);
}

}  // namespace

std::string ChannelDisplayName(const ALineProInfo& line, int index, std::string_view dev_name) {
  if (!line.LineName.empty()) return line.LineName;
  // The index is zero-based and the shown number is not: index 0 with "Channel %d" gives "Channel
  // 1".
  return FormatText(dev_name, {static_cast<std::int64_t>(index) + 1});
}

// Members are initialised in the order the class declares them, whatever the order here. AppDir
// has to stay ahead of the paths built from it, and SystemSettings and Texts ahead of logs, which
// is given both.
CoreState::CoreState(std::filesystem::path home, platform::SecretBox& secrets,
                     const platform::Clock& clock)
    : AppDir(std::move(home)),
      DefaultDataDir(AppDir / kDataFolder),
      SystemSettings(Settings{}),
      Texts(MessageTexts::Defaults()),
      CallColumnSet(DefaultCallColumns()),
      MonColumnSet(DefaultMonColumns()),
      logs(AppDir, clock, SystemSettings, Texts),
      PhoneBook(AppDir / kSystemFolder / "PhoneBook.dat"),
      password_hash_iterations(platform::kPbkdf2DefaultIterations),
      secrets_(secrets),
      clock_(clock) {}

std::filesystem::path CoreState::SystemIniPath() const {
  return AppDir / kSystemFolder / "system.ini";
}

std::optional<std::string> CoreState::InitGlobals() {
  ChannelTable.ChannelCount = 0;
  BoardTable.BoardCount = 0;
  FreeRecordSpaceMB = 10000;
  DeviceListChanged = false;
  ExtraSearchStale = true;
  ExtraSearchScanTime = clock_.now();
  LocalLoggedIn = false;
  // An error returns here with the counts already at zero but the lists and snapshots untouched.
  if (auto error = CreateSystemFolders(AppDir)) return error;
  {
    std::lock_guard lock(RecordDirsLock);
    RecordDirs.clear();
  }
  {
    std::lock_guard lock(FindDirsLock);
    FindDirs.clear();
    ExtraSearchSubdirs.clear();
  }
  {
    std::lock_guard lock(ForbiddenNumbersLock);
    ForbiddenNumbers.clear();
  }
  SystemSettings.publish(Settings{});
  Texts.publish(MessageTexts::Defaults());
  {
    // The column sets are read here and not in LoadSettings, so calling LoadSettings again leaves
    // them alone.
    const platform::IniFile ini(SystemIniPath(), kSystemIniMode);
    CallColumnSet.publish(LoadCallColumns(ini));
    MonColumnSet.publish(LoadMonColumns(ini));
  }
  return std::nullopt;
}

void CoreState::LoadSettings() {
  const platform::IniFile ini(SystemIniPath(), kSystemIniMode);
  // File reading is finished before any lock is taken; each lock below covers just one move.
  LoadedSettings loaded = ReadSettings(ini, secrets_);
  loaded.settings.MailTemplateLines = ReadMailTemplate(AppDir / kSystemFolder / kMailTemplateFile);
  // From here on the atomic holds the running value, and SaveSettings writes it instead of the one
  // in the published settings.
  CurrentSequence = loaded.settings.SessionIDInfo.CurrentSequence;
  {
    std::lock_guard lock(RecordDirsLock);
    RecordDirs = std::move(loaded.RecordDirs);
  }
  {
    std::lock_guard lock(FindDirsLock);
    FindDirs = std::move(loaded.FindDirs);
  }
  {
    std::lock_guard lock(ForbiddenNumbersLock);
    ForbiddenNumbers = std::move(loaded.ForbiddenNumbers);
  }
  // Published last, so a thread that sees the new settings finds the new lists already in place.
  SystemSettings.publish(std::move(loaded.settings));
}

std::error_code CoreState::SaveSettings() {
  platform::IniFile ini(SystemIniPath(), kSystemIniMode);
  std::error_code ec = WriteExitSettings(ini, *SystemSettings.get(), CurrentSequence.load());
  // Runs even when the write above failed, so clear passwords are still dealt with; the first
  // error is the one returned.
  const std::error_code protect_ec = ProtectClearPasswords(ini, secrets_, password_hash_iterations);
  KeepPrivate(ini.path());
  return ec ? ec : protect_ec;
}

void CoreState::LoadDevEnable() {
  const platform::IniFile ini(SystemIniPath(), kSystemIniMode);
  std::lock_guard lock(ChannelTableLock);
  const int count = BoardTable.BoardCount.load();
  for (int b = 0; b < count; ++b) {
    ABoardInfo& board = BoardTable.rows[b];
    board.DevEnable = true;
    // The default of 1 keeps a board without a key enabled. A board without a name has no key to
    // look up and stays enabled.
    if (!board.Name.empty()) board.DevEnable = ini.read_int_strict("DevEnable", board.Name, 1) != 0;
  }
}

std::error_code CoreState::SaveDevEnable() {
  platform::IniFile ini(SystemIniPath(), kSystemIniMode);
  std::error_code ec;
  if (DeviceListChanged) {
    // With the keys gone, the next LoadDevEnable falls back to enabled for each board, so old
    // choices are not applied to a changed device list.
    ec = ini.erase_section("DevEnable");
  } else {
    // Collected under the lock and written after its release, so other threads do not wait for the
    // file.
    std::vector<platform::IniFile::Entry> entries;
    {
      std::lock_guard lock(ChannelTableLock);
      const int count = BoardTable.BoardCount.load();
      for (int b = 0; b < count; ++b) {
        const ABoardInfo& board = BoardTable.rows[b];
        if (!board.Name.empty())
          entries.push_back({"DevEnable", board.Name, board.DevEnable ? "1" : "0"});
      }
    }
    if (!entries.empty()) ec = ini.write_many(entries);
  }
  KeepPrivate(ini.path());
  return ec;
}

std::error_code CoreState::SaveAutoSeating(const AAutoSeatingParams& params) {
  // Takes effect in memory first: a failed write is reported, but the new rules stay in use until
  // the program ends or the settings are loaded again.
  SystemSettings.update([&params](Settings& s) { s.AutoSeatingParams = params; });
  platform::IniFile ini(SystemIniPath(), kSystemIniMode);
  std::error_code ec = WriteAutoSeating(ini, params);
  KeepPrivate(ini.path());
  return ec;
}

std::error_code CoreState::WriteSystemKeys(const std::vector<platform::IniFile::Entry>& entries) {
  platform::IniFile ini(SystemIniPath(), kSystemIniMode);
  std::error_code ec = ini.write_many(entries);
  KeepPrivate(ini.path());
  return ec;
}

std::error_code CoreState::SaveCallColumns(AProgramColumnsInfo set) {
  platform::IniFile ini(SystemIniPath(), kSystemIniMode);
  // The qualifier picks the free function; without it the name would find this method. The set is
  // written before it is moved into the snapshot, and it is published even when the write fails.
  std::error_code ec = core::SaveCallColumns(ini, set);
  KeepPrivate(ini.path());
  CallColumnSet.publish(std::move(set));
  return ec;
}

std::error_code CoreState::SaveMonColumns(AMonColumnsInfo set) {
  platform::IniFile ini(SystemIniPath(), kSystemIniMode);
  std::error_code ec = core::SaveMonColumns(ini, set);
  KeepPrivate(ini.path());
  MonColumnSet.publish(std::move(set));
  return ec;
}

bool CoreState::IsMonColumnShown(std::string_view name) const {
  return core::IsMonColumnShown(*MonColumnSet.get(), name);
}

void CoreState::LoadLanguage(const TLanguageFile& language) {
  // Keeps the current texts, names and columns when there is nothing to copy.
  if (!language.IsLoaded()) return;
  MessageTexts texts;
  for (std::size_t i = 0; i < kTextCount; ++i)
    texts.values[i] = language.GetText(TextKey(static_cast<TextId>(i)));
  // An empty colour falls back to the built-in one; other empty texts are kept as they are.
  if (texts[TextId::WebBottomBGColor].empty())
    texts[TextId::WebBottomBGColor] = std::string(TextDefault(TextId::WebBottomBGColor));
  {
    std::lock_guard lock(ChannelTableLock);
    const int count = ChannelTable.ChannelCount.load();
    for (int i = 0; i < count; ++i) {
      AChanInfo& ch = ChannelTable.rows[i];
      // A channel with a line name gets that same name again, so only unnamed channels change with
      // the language.
      ch.DisplayName = ChannelDisplayName(ch.LinePro, i, texts[TextId::LogDevName]);
    }
  }
  CallColumnSet.update([&texts](AProgramColumnsInfo& set) { ApplyColumnTexts(set, texts); });
  MonColumnSet.update([&texts](AMonColumnsInfo& set) { ApplyColumnTexts(set, texts); });
  // Must come last, since the move empties the texts that the channel names and both column sets
  // are filled from.
  Texts.publish(std::move(texts));
}

std::string CoreState::LookupCallerName(std::string_view number) {
  return core::LookupCallerName(SystemSettings.get()->FuncControl.PhoneBookEnable, PhoneBook,
                                number);
}

std::optional<AChanInfo> CoreState::CopyChannel(int index) {
  std::lock_guard lock(ChannelTableLock);
  if (!ChannelTable.in_range(index)) return std::nullopt;
  // The copy is made before the lock is released, so its fields belong together. Later changes to
  // the table do not reach it, and edits to it do not reach the table; those go through
  // UpdateChannel.
  return ChannelTable.rows[index];
}

std::optional<ABoardInfo> CoreState::CopyBoard(int index) {
  std::lock_guard lock(ChannelTableLock);
  if (!BoardTable.in_range(index)) return std::nullopt;
  return BoardTable.rows[index];
}

}  // namespace kelvane::core
