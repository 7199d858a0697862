#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/config/column_sets.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/settings.h"
#include "core/db/phone_book.h"
#include "core/model/board_table.h"
#include "core/model/channel_table.h"
#include "core/model/snapshot.h"
#include "platform/ini_file.h"

namespace kelvane::platform {
class Clock;
class SecretBox;
}  // namespace kelvane::platform

namespace kelvane::core {

class TLanguageFile;

// The recording core's shared state: the channel and box tables with their
// lock, the settings and texts that other threads read, the lists under
// their own locks, and the logs. One object lives as long as the program.
//
// ChannelTableLock: a thread other than the user-interface thread holds it
// for every read or write of ChannelTable or BoardTable; the user-interface
// thread holds it for its writes. It is never held across a library or
// database call.
class CoreState {
 public:
  CoreState(std::filesystem::path home, platform::SecretBox& secrets, const platform::Clock& clock);

  const std::filesystem::path AppDir;          // the home folder
  const std::filesystem::path DefaultDataDir;  // AppDir/Data

  std::mutex ChannelTableLock;
  ChannelTableData ChannelTable;
  BoardTableData BoardTable;

  std::mutex RecordDirsLock;
  std::vector<std::string> RecordDirs;
  std::mutex FindDirsLock;
  std::vector<std::string> FindDirs;
  std::vector<std::string> ExtraSearchSubdirs;
  std::mutex ForbiddenNumbersLock;
  std::vector<std::string> ForbiddenNumbers;

  std::atomic<int> FreeRecordSpaceMB{10000};
  std::atomic<bool> ExtraSearchStale{true};
  std::atomic<DateTime> ExtraSearchScanTime{};
  std::atomic<bool> DeviceListChanged{false};
  std::atomic<bool> LocalLoggedIn{false};
  std::atomic<int> LocalOperatorRole{0};  // 0 administrator, 1 viewer
  std::atomic<int> CurrentSequence{1};    // [SessionIDInfo] CurrentSequence at run time
  // 1 while the web accounts carry agent rights: set when the users page is
  // created, read by the account editor and the web login.
  std::atomic<int> AgentRightsMode{0};

  Snapshot<Settings> SystemSettings;
  Snapshot<MessageTexts> Texts;
  // The call list's and the monitor list's columns; web threads read the monitor set.
  Snapshot<AProgramColumnsInfo> CallColumnSet;
  Snapshot<AMonColumnsInfo> MonColumnSet;
  Logs logs;
  PhoneBookCache PhoneBook;  // System/PhoneBook.dat

  // Iterations of the hashes that replace clear local passwords (tests lower it).
  int password_hash_iterations;

  std::filesystem::path SystemIniPath() const;

  // Defaults, folders, lists and texts. Gives the error text when a program
  // folder cannot be created.
  std::optional<std::string> InitGlobals();
  // Reads system.ini and the mail template (never writes).
  void LoadSettings();
  // The keys that change at run time; passwords found in clear are stored
  // protected.
  std::error_code SaveSettings();
  void LoadDevEnable();
  std::error_code SaveDevEnable();
  std::error_code SaveAutoSeating(const AAutoSeatingParams& params);
  // Writes these keys of system.ini together, every other line kept.
  std::error_code WriteSystemKeys(const std::vector<platform::IniFile::Entry>& entries);
  // Publishes an edited column set and stores its layout.
  std::error_code SaveCallColumns(AProgramColumnsInfo set);
  std::error_code SaveMonColumns(AMonColumnsInfo set);
  // Whether the monitor list shows a column of that built-in name. Any thread.
  bool IsMonColumnShown(std::string_view name) const;
  // Copies the loaded language's texts into Texts and the column sets and
  // renames channels without a line name. Nothing changes when no language file is loaded.
  void LoadLanguage(const TLanguageFile& language);

  // The phone-book name of a number; '' unless [FuncControl] PhoneBookEnable
  // is set. Any thread.
  std::string LookupCallerName(std::string_view number);

  // A copy of a channel or box taken under the lock; empty when out of range.
  std::optional<AChanInfo> CopyChannel(int index);
  std::optional<ABoardInfo> CopyBoard(int index);
  // Applies `change` to a channel or box under the lock; false (and nothing
  // touched) when the index is out of range.
  template <class F>
  bool UpdateChannel(int index, F&& change) {
    std::lock_guard lock(ChannelTableLock);
    if (!ChannelTable.in_range(index)) return false;
    std::forward<F>(change)(ChannelTable.rows[index]);
    return true;
  }
  template <class F>
  bool UpdateBoard(int index, F&& change) {
    std::lock_guard lock(ChannelTableLock);
    if (!BoardTable.in_range(index)) return false;
    std::forward<F>(change)(BoardTable.rows[index]);
    return true;
  }

 private:
  platform::SecretBox& secrets_;
  const platform::Clock& clock_;
};

// The name a channel is shown and logged by: its line name, else `dev_name`
// ("Channel %d") filled with the channel number.
std::string ChannelDisplayName(const ALineProInfo& line, int index, std::string_view dev_name);

}  // namespace kelvane::core
