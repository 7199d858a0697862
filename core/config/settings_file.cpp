/*
 * Loads an IniFile into a LoadedSettings and writes selected parts back. ReadSettings hands each
 * field to a SectionReader, which offers the value already there as the fallback, and applies
 * corrections right after the fields they depend on. ReadList rebuilds the numbered lists, and
 * connection passwords pass through the SecretBox, so they are clear in memory and protected in
 * the file. The write functions use the key names the reader expects, so renaming a key means
 * changing both sides.
 */
#include "core/config/settings_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <utility>

#include "core/config/time_texts.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "platform/text_encoding.h"

namespace kelvane::core {
namespace {

using platform::IniFile;

constexpr std::size_t kSystemIDMaxChars = 20;

// A relative path written with backslashes (an older file) is read with '/'.
std::string StoredPath(std::string path) {
  // A path with a leading '/' is left alone, since a backslash can be a genuine part of a name
  // there. Otherwise "rec\calls\a" becomes "rec/calls/a".
  if (!path.empty() && path.front() != '/') std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Reads keys of one section with the settings file's types.
class SectionReader {
 public:
  SectionReader(const IniFile& ini, std::string_view section) : ini_(ini), section_(section) {}

  // The pointer works both ways: the value already in the field goes in as the default, so the
  // field must be initialised before the call. Any non-zero integer counts as true, not just 1.
  void Bool(std::string_view key, bool* value) const {
    *value = ini_.read_int_strict(section_, key, *value ? 1 : 0) != 0;
  }
  void Int(std::string_view key, std::int32_t* value) const {
    *value = ini_.read_int_strict(section_, key, *value);
  }
  void Str(std::string_view key, std::string* value) const {
    *value = ini_.read_string(section_, key, *value);
  }
  void Path(std::string_view key, std::string* value) const {
    Str(key, value);
    *value = StoredPath(*value);
  }

 private:
  const IniFile& ini_;
  std::string_view section_;
};

// Plain concatenation: ("TS", 2, "From") gives "TS2From". ReadAutoSeating and WriteAutoSeating
// both build their keys with it, which keeps the names equal.
std::string Numbered(std::string_view prefix, int n, std::string_view suffix = {}) {
  std::string key(prefix);
  key += std::to_string(n);
  key += suffix;
  return key;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The n of a key spelt prefix + n + suffix (n in plain decimal), else 0.
long long EntryNumber(std::string_view key, std::string_view prefix, std::string_view suffix) {
  // Requires at least one character between prefix and suffix. This keeps the substr calls below
  // in range and makes digits.front() valid.
  if (key.size() <= prefix.size() + suffix.size()) return 0;
  if (!EqualNoCase(key.substr(0, prefix.size()), prefix) ||
      !EqualNoCase(key.substr(key.size() - suffix.size()), suffix))
    return 0;
  // For "DirPath[12]" with prefix "DirPath[" and suffix "]", 11 - 8 - 1 leaves the two characters
  // "12".
  const std::string_view digits =
      key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
  // Refusing a leading zero gives each number a single spelling, so "Callee01" is not a second
  // "Callee1", and it excludes 0, the no-match result. At most nine digits keep n at or below
  // 999999999, so it cannot overflow.
  if (digits.front() == '0' || digits.size() > 9) return 0;
  long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The entries 1..count of a numbered list ("DirPath[n]" up to TotalDirNum,
// "Callee<n>" up to Count) in number order: trimmed, blank and missing
// entries skipped. Walks the keys that exist, so a huge count costs nothing.
std::vector<std::string> ReadList(const IniFile& ini, std::string_view section,
                                  std::string_view count_key, std::string_view prefix,
                                  std::string_view suffix, bool paths) {
  // A count of 0, which is also the default, rejects each entry below, so the list comes out empty
  // even if numbered keys exist.
  const long long count = ini.read_int_strict(section, count_key, 0);
  std::vector<std::pair<long long, std::string>> numbered;
  for (const std::string& key : ini.keys(section)) {
    const long long n = EntryNumber(key, prefix, suffix);
    // Keys that are not list entries give 0 and drop out here, such as NewPath1, which shares
    // [FindDirInfo] with a list. Numbers above the count are leftovers of a longer list and are
    // ignored.
    if (n < 1 || n > count) continue;
    std::string value(TrimText(ini.read_string(section, key)));
    if (!value.empty()) numbered.emplace_back(n, std::move(value));
  }
  // The keys come in the order the IniFile lists them, so 10 may precede 2; sorting on the number
  // restores the list order. Entries with equal numbers stay in the order they were found.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> list;
  // Gaps close up: with Count=4, Callee1=11, Callee2 blank and Callee4=44 the result is {11, 44}.
  // A position in the list is therefore not the number in the key.
  for (auto& [n, value] : numbered)
    list.push_back(paths ? StoredPath(value) : value);
  return list;
}

// An unset password and one that fails to decrypt both come back as empty, so a caller cannot tell
// them apart from the result.
std::string ReadPassword(const IniFile& ini, platform::SecretBox& secrets, std::string_view section,
                         std::string_view key) {
  const std::string stored = ini.read_string(section, key);
  if (stored.empty()) return {};
  auto clear = secrets.unprotect(stored);
  return clear ? *clear : std::string();
}

// WriteAutoSeating mirrors these loops, so the key pattern, the four TS groups and the day offset
// have to be changed in both. Keys count from 1 and arrays from 0: TS1From belongs to TimeSec[0].
void ReadAutoSeating(const IniFile& ini, AAutoSeatingParams* p) {
  SectionReader r(ini, "AutoSeatingInfo");
  r.Bool("AutoApply", &p->AutoApply);
  r.Bool("ByHoursOfDay", &p->ByHoursOfDay);
  r.Bool("ByDaysOfWeek", &p->ByDaysOfWeek);
  for (int k = 1; k <= 4; ++k) {
    ATimeSecSeating& ts = p->TimeSec[k - 1];
    r.Bool(Numbered("TS", k, "Enable"), &ts.Enable);
    r.Str(Numbered("TS", k, "From"), &ts.From);
    r.Str(Numbered("TS", k, "To"), &ts.To);
    r.Int(Numbered("TS", k, "TempID"), &ts.TempID);
  }
  // The seven day keys are numbered 2 to 8.
  for (int i = 0; i < 7; ++i)
    r.Int(Numbered("Day", i + 2, "TempID"), &p->DayTempID[i]);
}

}  // namespace

// Maps the stored RecCompressMode to the format code. The two are equal up to 2 and then part (3
// gives 6, 4 gives 7), so neither can stand in for the other. A negative result means an unknown
// mode; ReadSettings and PlanSettingsWrite both answer it with mode 1 and code 1.
int RecordFormatCodeOf(int rec_compress_mode) {
  switch (rec_compress_mode) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 6;
    case 4:
      return 7;
    default:
      return -1;
  }
}

// A new field needs an initial value in Settings, because that is what the reader offers as its
// fallback. The three lists are returned beside Settings, not inside it.
LoadedSettings ReadSettings(const IniFile& ini, platform::SecretBox& secrets) {
  LoadedSettings out;
  Settings& s = out.settings;

  {
    SectionReader r(ini, "CommonInfo");
    auto& c = s.CommonInfo;
    r.Bool("AutoRunEnable", &c.AutoRunEnable);
    r.Int("AutoRunMode", &c.AutoRunMode);
    r.Bool("ForbidDevWebOnConn", &c.ForbidDevWebOnConn);
    r.Str("LangName", &c.LangName);
    r.Bool("ShowLangSelAtStart", &c.ShowLangSelAtStart);
    r.Int("AppFuncType", &c.AppFuncType);
  }
  {
    SectionReader r(ini, "FuncControl");
    auto& f = s.FuncControl;
    r.Bool("WebFuncEnable", &f.WebFuncEnable);
    r.Bool("MicFunc", &f.MicFunc);
    r.Bool("PhoneBookEnable", &f.PhoneBookEnable);
    r.Bool("WarnByMailFunc", &f.WarnByMailFunc);
  }
  {
    SectionReader r(ini, "ViewStyle");
    auto& v = s.ViewStyle;
    r.Int("ChanViewMode", &v.ChanViewMode);
    r.Bool("LogPanelVisible", &v.LogPanelVisible);
    r.Int("DevViewMode", &v.DevViewMode);
    r.Bool("VoxValueVisible", &v.VoxValueVisible);
  }
  out.RecordDirs = ReadList(ini, "RecDirInfo", "TotalDirNum", "DirPath[", "]", true);
  out.FindDirs = ReadList(ini, "FindDirInfo", "TotalDirNum", "DirPath[", "]", true);
  {
    // These two roots share a section with the FindDirs list, so a writer that rebuilds the list
    // has to put them back, as PlanSettingsWrite does.
    SectionReader r(ini, "FindDirInfo");
    auto& n = s.NewSearchPathParams;
    r.Bool("NewPath1Enable", &n.NewPath1Enable);
    r.Path("NewPath1", &n.NewPath1);
    r.Bool("NewPath2Enable", &n.NewPath2Enable);
    r.Path("NewPath2", &n.NewPath2);
  }
  {
    SectionReader r(ini, "RecInfo");
    auto& ri = s.RecInfo;
    r.Int("RecControlMode", &ri.RecControlMode);
    // Modes run from 0 to 5; anything else falls back to one fixed mode rather than to the nearest
    // limit.
    if (ri.RecControlMode < 0 || ri.RecControlMode > 5) ri.RecControlMode = start_mode::kVoltage;
    r.Bool("PolarityEnable", &ri.PolarityEnable);
    r.Str("RecStartKey", &ri.RecStartKey);
    r.Str("RecStopKey", &ri.RecStopKey);
    r.Str("WPRecStopKey", &ri.WPRecStopKey);
    r.Bool("WPRecStartByKey", &ri.WPRecStartByKey);
    r.Str("WPRecStartKey", &ri.WPRecStartKey);
    r.Bool("NewRecPerHourt", &ri.NewRecPerHourt);
    r.Int("RecCompressMode", &ri.RecCompressMode);
    // Derived after the mode was read. An unknown mode such as 9 gives -1, and then both fields
    // are set together so that mode and code still match.
    s.RecordFormatCode = RecordFormatCodeOf(ri.RecCompressMode);
    if (s.RecordFormatCode < 0) {
      ri.RecCompressMode = 1;
      s.RecordFormatCode = 1;
    }
    r.Bool("AgcEnable", &ri.AgcEnable);
    r.Int("FileNameRule", &ri.FileNameRule);
    r.Int("FolderRule", &ri.FolderRule);
  }
  {
    SectionReader r(ini, "LackSpaceInfo");
    auto& l = s.LackSpaceInfo;
    r.Int("MinDiskSpace", &l.MinDiskSpace);
    r.Bool("AutoDelEnable", &l.AutoDelEnable);
    r.Int("SpaceThreshToDel", &l.SpaceThreshToDel);
    r.Int("FileNumToDel", &l.FileNumToDel);
    r.Bool("AutoAlertEnable", &l.AutoAlertEnable);
    r.Int("SpaceThreshToAlert", &l.SpaceThreshToAlert);
  }
  {
    SectionReader r(ini, "AutoDelHisDataInfo");
    auto& a = s.AutoDelHisDataInfo;
    r.Bool("FuncVisible", &a.FuncVisible);
    r.Bool("AutoDelEnable", &a.AutoDelEnable);
    // A hidden function must not run from a leftover flag: FuncVisible=0 with AutoDelEnable=1 in
    // the file loads as AutoDelEnable false. Both keys have to be read before this line.
    if (!a.FuncVisible) a.AutoDelEnable = false;
    r.Int("DelDaysAgo", &a.DelDaysAgo);
    r.Str("StartTime", &a.StartTime);
    r.Bool("DelEnableAtBoot", &a.DelEnableAtBoot);
    r.Str("LastDelDate", &a.LastDelDate);
  }
  {
    SectionReader r(ini, "BackupInfo");
    r.Path("BackupPath", &s.BackupInfo.BackupPath);
    r.Str("LastBackupDate", &s.BackupInfo.LastBackupDate);
  }
  {
    SectionReader r(ini, "MsgServer");
    r.Bool("RunEnable", &s.MsgServer.RunEnable);
    r.Str("LocalIP", &s.MsgServer.LocalIP);
    r.Int("LocalPort", &s.MsgServer.LocalPort);
  }
  {
    SectionReader r(ini, "TcpMsgServer");
    r.Bool("RunEnable", &s.TcpMsgServer.RunEnable);
    r.Str("LocalIP", &s.TcpMsgServer.LocalIP);
    r.Int("LocalPort", &s.TcpMsgServer.LocalPort);
    r.Str("AccessWord", &s.TcpMsgServer.AccessWord);
  }
  {
    SectionReader r(ini, "SessionIDInfo");
    auto& si = s.SessionIDInfo;
    r.Str("SystemID", &si.SystemID);
    // The cut goes through utf8_truncate because a plain substr could split a multi-byte
    // character.
    si.SystemID = std::string(platform::utf8_truncate(si.SystemID, kSystemIDMaxChars));
    r.Int("CurrentSequence", &si.CurrentSequence);
    r.Bool("SendToDevice", &si.SendToDevice);
  }
  {
    SectionReader r(ini, "WebAccessInfo");
    r.Bool("RunEnable", &s.WebAccessInfo.RunEnable);
    r.Int("RunPort", &s.WebAccessInfo.RunPort);
  }
  {
    SectionReader r(ini, "AlarmInfo");
    auto& w = s.WarnParams;
    r.Bool("OfflineAlarmEnable", &w.OfflineAlarmEnable);
    r.Bool("DisconnAlarmEnable", &w.DisconnAlarmEnable);
    r.Bool("ByBuzzle", &w.ByBuzzle);
    r.Bool("ByMail", &w.ByMail);
    r.Str("MailToAddress", &w.MailToAddress);
    r.Str("MailFromAddress", &w.MailFromAddress);
    r.Str("MailSubject", &w.MailSubject);
    r.Str("MailContent", &w.MailContent);
    r.Str("LastMailDate", &w.LastMailDate);
    r.Str("SmtpAccount", &w.SmtpAccount);
    // Not read with r.Str, because the file holds the protected form and this field the clear
    // text. Any default in the field is replaced, by an empty string if nothing is stored.
    w.SmtpPassword = ReadPassword(ini, secrets, "AlarmInfo", "SmtpPassword");
    r.Str("SmtpServer", &w.SmtpServer);
    r.Int("SmtpPort", &w.SmtpPort);
    r.Int("MailInterval", &w.MailInterval);
  }
  out.ForbiddenNumbers = ReadList(ini, "DisableRecCalleesInfo", "Count", "Callee", "", false);
  {
    SectionReader r(ini, "MailInfo");
    r.Int("SendMode", &s.MailParams.SendMode);
    r.Str("SubjectTemplate", &s.MailParams.SubjectTemplate);
  }
  SectionReader(ini, "FontInfo").Int("FontSize", &s.FontSize);
  // Sizes outside 8 to 14 become 8, also those above the range: 20 gives 8, not 14.
  if (s.FontSize < 8 || s.FontSize > 14) s.FontSize = 8;
  SectionReader(ini, "LogLevel").Int("level", &s.LogLevel);
  {
    SectionReader r(ini, "RecLog");
    r.Bool("Enable", &s.RecLog.Enable);
    r.Int("FileType", &s.RecLog.FileType);
  }
  ReadAutoSeating(ini, &s.AutoSeatingParams);
  {
    SectionReader r(ini, "LocalAccount");
    auto& la = s.LocalAccount;
    r.Bool("Enable", &la.Enable);
    // Loaded exactly as stored, unlike the connection passwords. Once ProtectClearPasswords has
    // replaced these two values in the file, the fields load with the hash and not the password.
    r.Str("Password", &la.Password);
    r.Str("QueryPw", &la.QueryPw);
    r.Bool("PermitExitWhenLogout", &la.PermitExitWhenLogout);
    r.Bool("ClosePCWhenLogout", &la.ClosePCWhenLogout);
  }
  {
    SectionReader r(ini, "SimpleStat");
    auto& st = s.SimpleStat;
    r.Bool("ViewCallsSum", &st.ViewCallsSum);
    r.Bool("ViewInboundSum", &st.ViewInboundSum);
    r.Bool("ViewOutboundSum", &st.ViewOutboundSum);
    r.Bool("ViewMissedSum", &st.ViewMissedSum);
    r.Bool("ViewRecLenSum", &st.ViewRecLenSum);
    r.Bool("ViewRecLenAverage", &st.ViewRecLenAverage);
    r.Bool("ViewThisMonthSum", &st.ViewThisMonthSum);
    r.Int("ObjectBy", &st.ObjectBy);
  }
  {
    SectionReader r(ini, "DtmfInfo");
    auto& d = s.DtmfInfo;
    r.Bool("LimitMaxLen", &d.LimitMaxLen);
    r.Int("MaxLen", &d.MaxLen);
    r.Bool("StopRecvWhenHookCtrl", &d.StopRecvWhenHookCtrl);
    r.Int("StopRecvSecs", &d.StopRecvSecs);
  }
  {
    SectionReader r(ini, "DB");
    auto& db = s.DBInfo;
    r.Int("ConnMode", &db.ConnMode);
    r.Bool("ForbidAccessDB", &db.ForbidAccessDB);
    r.Str("ODBCDsn", &db.ODBCDsn);
    r.Str("ODBCUser", &db.ODBCUser);
    db.ODBCPass = ReadPassword(ini, secrets, "DB", "ODBCPass");
    r.Bool("ODBCIsMySql", &db.ODBCIsMySql);
    r.Bool("ODBCIsOracle", &db.ODBCIsOracle);
    r.Bool("LocalAccess", &db.LocalAccess);
    r.Path("UserAccessPath", &db.UserAccessPath);
    r.Str("SqlSrvName", &db.SqlSrvName);
    r.Str("SqlSrvDBName", &db.SqlSrvDBName);
    r.Str("SqlSrvUser", &db.SqlSrvUser);
    db.SqlSrvPass = ReadPassword(ini, secrets, "DB", "SqlSrvPass");
  }
  {
    SectionReader r(ini, "PlayAtStart");
    r.Bool("PlayAtRecStart", &s.PlayAtStart.PlayAtRecStart);
    r.Bool("MntAtRecStart", &s.PlayAtStart.MntAtRecStart);
  }
  SectionReader(ini, "FTPStation").Bool("WriteFileHeader", &s.FTPStationWriteFileHeader);
  SectionReader(ini, "DBLinePro").Bool("Enable", &s.DBLineProEnable);
  return out;
}

// Reads the file whole and converts it to UTF-8 before splitting, because the search for '\n'
// works on UTF-8 bytes. A file that cannot be opened gives the same result as an empty one.
std::vector<std::string> ReadMailTemplate(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  if (!in) return lines;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  content = platform::text_to_utf8(content);
  std::size_t start = 0;
  while (start < content.size()) {
    // A last line without a line break still counts. "a\r\n\nb" gives "a", "" and "b": inner blank
    // lines are kept, while a final '\n' adds no extra line.
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The sequence number comes as its own argument and s.SessionIDInfo.CurrentSequence is not looked
// at, so the caller must pass the running value. Flags are written as "1" and "0", which
// SectionReader::Bool reads back.
std::error_code WriteExitSettings(IniFile& ini, const Settings& s, int current_sequence) {
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  auto i = [](long long v) { return std::to_string(v); };
  const auto& st = s.SimpleStat;
  return ini.write_many({
      {"CommonInfo", "LangName", s.CommonInfo.LangName},
      {"CommonInfo", "ShowLangSelAtStart", b(s.CommonInfo.ShowLangSelAtStart)},
      {"ViewStyle", "ChanViewMode", i(s.ViewStyle.ChanViewMode)},
      {"ViewStyle", "DevViewMode", i(s.ViewStyle.DevViewMode)},
      {"ViewStyle", "LogPanelVisible", b(s.ViewStyle.LogPanelVisible)},
      {"ViewStyle", "VoxValueVisible", b(s.ViewStyle.VoxValueVisible)},
      {"SessionIDInfo", "CurrentSequence", i(current_sequence)},
      {"SimpleStat", "ViewCallsSum", b(st.ViewCallsSum)},
      {"SimpleStat", "ViewInboundSum", b(st.ViewInboundSum)},
      {"SimpleStat", "ViewOutboundSum", b(st.ViewOutboundSum)},
      {"SimpleStat", "ViewMissedSum", b(st.ViewMissedSum)},
      {"SimpleStat", "ViewRecLenSum", b(st.ViewRecLenSum)},
      {"SimpleStat", "ViewRecLenAverage", b(st.ViewRecLenAverage)},
      {"SimpleStat", "ViewThisMonthSum", b(st.ViewThisMonthSum)},
      {"SimpleStat", "ObjectBy", i(st.ObjectBy)},
  });
}

// Collects 26 entries for a single write: 3 flags, 4 groups of 4 keys and 7 days.
std::error_code WriteAutoSeating(IniFile& ini, const AAutoSeatingParams& p) {
  const std::string section = "AutoSeatingInfo";
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  std::vector<IniFile::Entry> entries = {
      {section, "AutoApply", b(p.AutoApply)},
      {section, "ByHoursOfDay", b(p.ByHoursOfDay)},
      {section, "ByDaysOfWeek", b(p.ByDaysOfWeek)},
  };
  for (int k = 1; k <= 4; ++k) {
    const ATimeSecSeating& ts = p.TimeSec[k - 1];
    entries.push_back({section, Numbered("TS", k, "Enable"), b(ts.Enable)});
    entries.push_back({section, Numbered("TS", k, "From"), ts.From});
    entries.push_back({section, Numbered("TS", k, "To"), ts.To});
    entries.push_back({section, Numbered("TS", k, "TempID"), std::to_string(ts.TempID)});
  }
  // Same offset as in ReadAutoSeating: DayTempID[0] goes to Day2TempID and DayTempID[6] to
  // Day8TempID.
  for (int i = 0; i < 7; ++i)
    entries.push_back({section, Numbered("Day", i + 2, "TempID"), std::to_string(p.DayTempID[i])});
  return ini.write_many(entries);
}

std::error_code WriteProtectedPassword(IniFile& ini, platform::SecretBox& secrets,
                                       std::string_view section, std::string_view key,
                                       std::string_view clear) {
  // Handled before protect is asked, so a password can be cleared even when no key is available.
  if (clear.empty()) return ini.write_string(section, key, "");
  auto stored = secrets.protect(clear);
  if (!stored) return std::make_error_code(std::errc::permission_denied);
  return ini.write_string(section, key, *stored);
}

// Can be run again on a file it has already treated: values already in protected or hashed form
// are skipped, and nothing is written when none is left to convert. It changes the stored text,
// not settings loaded earlier.
std::error_code ProtectClearPasswords(IniFile& ini, platform::SecretBox& secrets,
                                      int hash_iterations) {
  struct Key {
    const char* section;
    const char* key;
    // True selects a one-way hash; false selects the reversible protection that ReadPassword can
    // undo, which the connection passwords need.
    bool hashed;
  };
  static constexpr Key kKeys[] = {
      {"AlarmInfo", "SmtpPassword", false}, {"DB", "ODBCPass", false},
      {"DB", "SqlSrvPass", false},          {"LocalAccount", "Password", true},
      {"LocalAccount", "QueryPw", true},
  };
  // Keeps the first failure while the loop goes on, so a missing key for the connection passwords
  // does not hold back the hashing of the local ones.
  std::error_code first_error;
  std::vector<IniFile::Entry> entries;
  for (const Key& k : kKeys) {
    const std::string stored = ini.read_string(k.section, k.key);
    if (stored.empty()) continue;
    if (k.hashed) {
      // Hashing a hash again would make the real password stop matching, so this test has to come
      // first.
      if (platform::is_password_hash(stored)) continue;
      entries.push_back({k.section, k.key, platform::hash_password(stored, hash_iterations)});
    } else {
      if (platform::SecretBox::is_protected(stored)) continue;
      auto protected_value = secrets.protect(stored);
      if (!protected_value) {
        if (!first_error) first_error = std::make_error_code(std::errc::permission_denied);
        continue;
      }
      entries.push_back({k.section, k.key, *protected_value});
    }
  }
  if (!entries.empty()) {
    std::error_code ec = ini.write_many(entries);
    if (ec && !first_error) first_error = ec;
  }
  return first_error;
}

}  // namespace kelvane::core
