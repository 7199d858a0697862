/*
 * Saves edited settings in two steps. PlanSettingsWrite works in memory: it compares the edited
 * values with the current ones, collects the ini entries through PlanBuilder, and builds the
 * Settings that hold after the save, with flags for parts that changed. WriteSettingsPlan then
 * protects the passwords, writes the entries and removes stale keys from sections whose lists were
 * rebuilt. The plan itself carries the passwords in clear. The mail body lives in a separate file,
 * written by WriteMailTemplate, which WriteSettingsPlan does not call.
 */
#include "core/config/settings_save.h"

#include <cctype>
#include <set>
#include <string_view>
#include <utility>

#include "core/config/time_texts.h"
#include "platform/files.h"
#include "platform/secrets.h"

namespace kelvane::core {
namespace {

using platform::IniFile;

constexpr unsigned kTemplateFileMode = 0644;

// Gives the "1" and "0" that SectionReader::Bool reads back.
std::string Bool(bool v) {
  return v ? "1" : "0";
}

std::string Int(long long v) {
  return std::to_string(v);
}

std::string Trimmed(std::string_view text) {
  return std::string(TrimText(text));
}

// An ini value holds one line: line breaks become blanks.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Drops the '\r' of a "\r\n" pair, so the break gives one blank, from its '\n': "a\r\nb"
    // becomes "a b". A lone '\r', a lone '\n' and a NUL each give one blank as well.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += c == '\r' || c == '\n' || c == '\0' ? ' ' : c;
  }
  return out;
}

// Addresses and subjects go into mail headers: no control character stays.
std::string NoControls(std::string_view text) {
  // Controls are removed, not replaced: "a\r\nb" becomes "ab". The unsigned cast keeps UTF-8 bytes
  // from 0x80 up, which as signed char would be negative and fail the test.
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  return out;
}

// Appends to a SettingsWritePlan it refers to, so the plan must outlive it. Entries stay in call
// order, and a key put twice appears twice; nothing here looks for duplicates.
class PlanBuilder {
 public:
  explicit PlanBuilder(SettingsWritePlan& plan) : plan_(plan) {}

  void Put(std::string_view section, std::string_view key, std::string value) {
    plan_.entries.push_back({std::string(section), std::string(key), OneLine(value)});
  }
  // Marks the entry so that WriteSettingsPlan protects its value. The index is taken before Put,
  // when size() is the position the new entry is about to get; after Put it would be one too high.
  void Password(std::string_view section, std::string_view key, const std::string& clear) {
    plan_.password_entries.push_back(plan_.entries.size());
    Put(section, key, clear);
  }
  // Written when `changed`; the flag is handed back for the caller's rules.
  bool PutIf(bool changed, std::string_view section, std::string_view key, std::string value) {
    if (changed) Put(section, key, std::move(value));
    return changed;
  }
  // Writes a count and entries numbered from 1, the form ReadList reads. Shrinking from three
  // folders to one writes TotalDirNum=1 and DirPath[1]; because the section is marked as rebuilt,
  // WriteSettingsPlan later erases DirPath[2] and DirPath[3], along with any other key of that
  // section that the plan does not write.
  void List(std::string_view section, std::string_view count_key,
            const std::vector<std::string>& list, std::string_view prefix,
            std::string_view suffix) {
    plan_.rebuilt_sections.emplace_back(section);
    Put(section, count_key, Int(static_cast<long long>(list.size())));
    for (std::size_t i = 0; i < list.size(); ++i)
      Put(section, std::string(prefix) + Int(static_cast<long long>(i + 1)) + std::string(suffix),
          list[i]);
  }

 private:
  SettingsWritePlan& plan_;
};

}  // namespace

// Does no file access. The new Settings start as a copy of cur, so fields not assigned below keep
// their current values. Changes are judged against cur and not against out, because out is updated
// along the way.
SettingsWritePlan PlanSettingsWrite(const Settings& cur, const SettingsEdit& edit) {
  SettingsWritePlan plan;
  plan.settings = cur;
  Settings& out = plan.settings;
  const Settings& v = edit.values;
  PlanBuilder w(plan);

  // [CommonInfo]
  w.Put("CommonInfo", "AutoRunEnable", Bool(v.CommonInfo.AutoRunEnable));
  w.Put("CommonInfo", "AutoRunMode", Int(v.CommonInfo.AutoRunMode));
  out.CommonInfo.AutoRunEnable = v.CommonInfo.AutoRunEnable;
  out.CommonInfo.AutoRunMode = v.CommonInfo.AutoRunMode;
  w.PutIf(v.CommonInfo.ForbidDevWebOnConn != cur.CommonInfo.ForbidDevWebOnConn, "CommonInfo",
          "ForbidDevWebOnConn", Bool(v.CommonInfo.ForbidDevWebOnConn));
  out.CommonInfo.ForbidDevWebOnConn = v.CommonInfo.ForbidDevWebOnConn;
  w.PutIf(v.CommonInfo.ShowLangSelAtStart != cur.CommonInfo.ShowLangSelAtStart, "CommonInfo",
          "ShowLangSelAtStart", Bool(v.CommonInfo.ShowLangSelAtStart));
  out.CommonInfo.ShowLangSelAtStart = v.CommonInfo.ShowLangSelAtStart;

  // [SessionIDInfo]
  const std::string system_id = Trimmed(v.SessionIDInfo.SystemID);
  // Compared after trimming, so blanks added at the ends do not count as a change.
  w.PutIf(system_id != cur.SessionIDInfo.SystemID, "SessionIDInfo", "SystemID", system_id);
  out.SessionIDInfo.SystemID = system_id;
  w.PutIf(v.SessionIDInfo.SendToDevice != cur.SessionIDInfo.SendToDevice, "SessionIDInfo",
          "SendToDevice", Bool(v.SessionIDInfo.SendToDevice));
  out.SessionIDInfo.SendToDevice = v.SessionIDInfo.SendToDevice;

  // [RecInfo]
  const auto& ri = v.RecInfo;
  auto& ro = out.RecInfo;
  const int mode = ri.RecControlMode;
  w.PutIf(mode != cur.RecInfo.RecControlMode, "RecInfo", "RecControlMode", Int(mode));
  ro.RecControlMode = mode;
  // Polarity is kept in mode 0 alone. The key is written on each save, so leaving mode 0 also
  // clears a flag stored earlier.
  ro.PolarityEnable = mode == 0 && ri.PolarityEnable;
  w.Put("RecInfo", "PolarityEnable", Bool(ro.PolarityEnable));
  // The keys of a mode are saved only while that mode is selected. Otherwise the current ones stay
  // in the settings and the file, ready for a switch back.
  if (mode == 1) {
    w.Put("RecInfo", "RecStartKey", ri.RecStartKey);
    w.Put("RecInfo", "RecStopKey", ri.RecStopKey);
    ro.RecStartKey = ri.RecStartKey;
    ro.RecStopKey = ri.RecStopKey;
  }
  if (mode == 4) {
    ro.WPRecStopKey = Trimmed(ri.WPRecStopKey);
    ro.WPRecStartByKey = ri.WPRecStartByKey;
    ro.WPRecStartKey = Trimmed(ri.WPRecStartKey);
    w.Put("RecInfo", "WPRecStopKey", ro.WPRecStopKey);
    w.Put("RecInfo", "WPRecStartByKey", Bool(ro.WPRecStartByKey));
    w.Put("RecInfo", "WPRecStartKey", ro.WPRecStartKey);
  }
  w.Put("RecInfo", "NewRecPerHourt", Bool(ri.NewRecPerHourt));
  ro.NewRecPerHourt = ri.NewRecPerHourt;
  // The format code is derived only when the mode changed; otherwise out keeps the pair copied
  // from cur. Mode 3 gives code 6; an unknown mode such as 9 gives -1 and so mode 1 with code 1,
  // the same fallback as in ReadSettings.
  if (w.PutIf(ri.RecCompressMode != cur.RecInfo.RecCompressMode, "RecInfo", "RecCompressMode",
              Int(ri.RecCompressMode))) {
    const int code = RecordFormatCodeOf(ri.RecCompressMode);
    ro.RecCompressMode = code < 0 ? 1 : ri.RecCompressMode;
    out.RecordFormatCode = code < 0 ? 1 : code;
  }
  w.PutIf(ri.AgcEnable != cur.RecInfo.AgcEnable, "RecInfo", "AgcEnable", Bool(ri.AgcEnable));
  ro.AgcEnable = ri.AgcEnable;
  w.PutIf(ri.FileNameRule != cur.RecInfo.FileNameRule, "RecInfo", "FileNameRule",
          Int(ri.FileNameRule));
  ro.FileNameRule = ri.FileNameRule;
  w.PutIf(ri.FolderRule != cur.RecInfo.FolderRule, "RecInfo", "FolderRule", Int(ri.FolderRule));
  ro.FolderRule = ri.FolderRule;

  // [FindDirInfo]: the list, then the two search roots (always after the
  // section was rebuilt).
  if (edit.FindDirs) {
    w.List("FindDirInfo", "TotalDirNum", *edit.FindDirs, "DirPath[", "]");
    plan.FindDirs = edit.FindDirs;
  }
  {
    const auto& n = v.NewSearchPathParams;
    const auto& c = cur.NewSearchPathParams;
    const bool all = edit.FindDirs.has_value();
    const std::string path1 = Trimmed(n.NewPath1), path2 = Trimmed(n.NewPath2);
    bool changed = false;
    // The |= operator evaluates its right side each time, so all four PutIf calls run. With || the
    // calls after the first change would be skipped and their keys not written.
    changed |= w.PutIf(n.NewPath1Enable != c.NewPath1Enable, "FindDirInfo", "NewPath1Enable",
                       Bool(n.NewPath1Enable));
    changed |= w.PutIf(n.NewPath2Enable != c.NewPath2Enable, "FindDirInfo", "NewPath2Enable",
                       Bool(n.NewPath2Enable));
    changed |= w.PutIf(path1 != c.NewPath1, "FindDirInfo", "NewPath1", path1);
    changed |= w.PutIf(path2 != c.NewPath2, "FindDirInfo", "NewPath2", path2);
    if (all) {
      // The rebuilt section keeps only what is written: every root key goes in.
      auto& e = plan.entries;
      // If only NewPath1 changed, the set holds it and the list keys, and the three other root
      // keys are added below. Without them WriteSettingsPlan would erase those keys as stale. The
      // set also prevents writing a key twice.
      std::set<std::string> written;
      for (const auto& entry : e)
        if (entry.section == "FindDirInfo") written.insert(entry.key);
      if (!written.count("NewPath1Enable"))
        w.Put("FindDirInfo", "NewPath1Enable", Bool(n.NewPath1Enable));
      if (!written.count("NewPath2Enable"))
        w.Put("FindDirInfo", "NewPath2Enable", Bool(n.NewPath2Enable));
      if (!written.count("NewPath1")) w.Put("FindDirInfo", "NewPath1", path1);
      if (!written.count("NewPath2")) w.Put("FindDirInfo", "NewPath2", path2);
    }
    // Reflects real differences only; the keys added for a rebuilt section do not set it.
    plan.search_roots_changed = changed;
    // Filled by position, so the order here must follow the field order of the struct.
    out.NewSearchPathParams = {n.NewPath1Enable, path1, n.NewPath2Enable, path2};
  }

  // [RecDirInfo]
  if (edit.RecordDirs) {
    w.List("RecDirInfo", "TotalDirNum", *edit.RecordDirs, "DirPath[", "]");
    plan.RecordDirs = edit.RecordDirs;
  }

  // [LackSpaceInfo]
  {
    const auto& n = v.LackSpaceInfo;
    const auto& c = cur.LackSpaceInfo;
    w.PutIf(n.MinDiskSpace != c.MinDiskSpace, "LackSpaceInfo", "MinDiskSpace", Int(n.MinDiskSpace));
    w.PutIf(n.AutoDelEnable != c.AutoDelEnable, "LackSpaceInfo", "AutoDelEnable",
            Bool(n.AutoDelEnable));
    w.PutIf(n.SpaceThreshToDel != c.SpaceThreshToDel, "LackSpaceInfo", "SpaceThreshToDel",
            Int(n.SpaceThreshToDel));
    w.PutIf(n.FileNumToDel != c.FileNumToDel, "LackSpaceInfo", "FileNumToDel", Int(n.FileNumToDel));
    w.PutIf(n.AutoAlertEnable != c.AutoAlertEnable, "LackSpaceInfo", "AutoAlertEnable",
            Bool(n.AutoAlertEnable));
    w.PutIf(n.SpaceThreshToAlert != c.SpaceThreshToAlert, "LackSpaceInfo", "SpaceThreshToAlert",
            Int(n.SpaceThreshToAlert));
    out.LackSpaceInfo = n;
  }

  // [AutoDelHisDataInfo]
  {
    const auto& n = v.AutoDelHisDataInfo;
    auto& o = out.AutoDelHisDataInfo;
    const auto& c = cur.AutoDelHisDataInfo;
    w.PutIf(n.AutoDelEnable != c.AutoDelEnable, "AutoDelHisDataInfo", "AutoDelEnable",
            Bool(n.AutoDelEnable));
    w.PutIf(n.DelDaysAgo != c.DelDaysAgo, "AutoDelHisDataInfo", "DelDaysAgo", Int(n.DelDaysAgo));
    w.PutIf(n.StartTime != c.StartTime, "AutoDelHisDataInfo", "StartTime", n.StartTime);
    w.PutIf(n.DelEnableAtBoot != c.DelEnableAtBoot, "AutoDelHisDataInfo", "DelEnableAtBoot",
            Bool(n.DelEnableAtBoot));
    // Copied field by field, because FuncVisible and LastDelDate are not taken from the edit and
    // must keep their current values.
    o.AutoDelEnable = n.AutoDelEnable;
    o.DelDaysAgo = n.DelDaysAgo;
    o.StartTime = n.StartTime;
    o.DelEnableAtBoot = n.DelEnableAtBoot;
  }

  // [BackupInfo]
  {
    const std::string path = Trimmed(v.BackupInfo.BackupPath);
    const std::string date = Trimmed(v.BackupInfo.LastBackupDate);
    w.PutIf(path != cur.BackupInfo.BackupPath, "BackupInfo", "BackupPath", path);
    // The flag is set only when a real date was emptied. Replacing one date by another, or
    // emptying a value that was just blanks, writes the key but does not set it.
    if (w.PutIf(date != cur.BackupInfo.LastBackupDate, "BackupInfo", "LastBackupDate", date))
      plan.backup_flags_cleared = date.empty() && !TrimText(cur.BackupInfo.LastBackupDate).empty();
    out.BackupInfo.BackupPath = path;
    out.BackupInfo.LastBackupDate = date;
  }

  // [MsgServer], [TcpMsgServer]: all three keys when any of them changed.
  {
    // Returns false and writes nothing if enable flag, trimmed address and port all match;
    // otherwise writes the three together. A new port alone thus also rewrites RunEnable and
    // LocalIP.
    auto server = [&w](std::string_view section, bool enable, const std::string& ip, int port,
                       bool old_enable, const std::string& old_ip, int old_port) {
      const std::string address = Trimmed(ip);
      if (enable == old_enable && address == old_ip && port == old_port) return false;
      w.Put(section, "RunEnable", Bool(enable));
      w.Put(section, "LocalIP", address);
      w.Put(section, "LocalPort", Int(port));
      return true;
    };
    plan.udp_server_changed =
        server("MsgServer", v.MsgServer.RunEnable, v.MsgServer.LocalIP, v.MsgServer.LocalPort,
               cur.MsgServer.RunEnable, cur.MsgServer.LocalIP, cur.MsgServer.LocalPort);
    out.MsgServer.RunEnable = v.MsgServer.RunEnable;
    out.MsgServer.LocalIP = Trimmed(v.MsgServer.LocalIP);
    out.MsgServer.LocalPort = v.MsgServer.LocalPort;
    const auto& t = v.TcpMsgServer;
    const auto& ct = cur.TcpMsgServer;
    plan.tcp_server_changed = server("TcpMsgServer", t.RunEnable, t.LocalIP, t.LocalPort,
                                     ct.RunEnable, ct.LocalIP, ct.LocalPort);
    // AccessWord is not taken from the edit and keeps its current value.
    out.TcpMsgServer.RunEnable = t.RunEnable;
    out.TcpMsgServer.LocalIP = Trimmed(t.LocalIP);
    out.TcpMsgServer.LocalPort = t.LocalPort;
  }

  // [WebAccessInfo], only while the web tab is there.
  if (edit.web_tab_present) {
    const auto& n = v.WebAccessInfo;
    const auto& c = cur.WebAccessInfo;
    plan.web_port_changed =
        w.PutIf(n.RunPort != c.RunPort, "WebAccessInfo", "RunPort", Int(n.RunPort));
    plan.web_enable_changed =
        w.PutIf(n.RunEnable != c.RunEnable, "WebAccessInfo", "RunEnable", Bool(n.RunEnable));
    // A port to bind is given only if the server is to run and its port or enable flag changed. A
    // new port entered while RunEnable is off is saved but not passed on for binding.
    if (n.RunEnable && (plan.web_enable_changed || plan.web_port_changed))
      plan.web_port_to_bind = n.RunPort;
    out.WebAccessInfo = n;
  }

  // [AlarmInfo], always.
  {
    const auto& n = v.WarnParams;
    auto& o = out.WarnParams;
    // Field by field, so LastMailDate keeps its current value.
    o.OfflineAlarmEnable = n.OfflineAlarmEnable;
    o.DisconnAlarmEnable = n.DisconnAlarmEnable;
    o.ByBuzzle = n.ByBuzzle;
    o.ByMail = n.ByMail;
    o.MailToAddress = NoControls(Trimmed(n.MailToAddress));
    o.MailFromAddress = NoControls(Trimmed(n.MailFromAddress));
    o.MailSubject = NoControls(Trimmed(n.MailSubject));
    // Flattened here although Put does it again, so the settings in memory equal the text the file
    // gets.
    o.MailContent = OneLine(Trimmed(n.MailContent));
    o.SmtpAccount = Trimmed(n.SmtpAccount);
    o.SmtpPassword = Trimmed(n.SmtpPassword);
    o.SmtpServer = Trimmed(n.SmtpServer);
    o.SmtpPort = n.SmtpPort;
    o.MailInterval = n.MailInterval;
    w.Put("AlarmInfo", "OfflineAlarmEnable", Bool(o.OfflineAlarmEnable));
    w.Put("AlarmInfo", "DisconnAlarmEnable", Bool(o.DisconnAlarmEnable));
    w.Put("AlarmInfo", "ByBuzzle", Bool(o.ByBuzzle));
    w.Put("AlarmInfo", "ByMail", Bool(o.ByMail));
    w.Put("AlarmInfo", "MailToAddress", o.MailToAddress);
    w.Put("AlarmInfo", "MailFromAddress", o.MailFromAddress);
    w.Put("AlarmInfo", "MailSubject", o.MailSubject);
    w.Put("AlarmInfo", "MailContent", o.MailContent);
    w.Put("AlarmInfo", "SmtpAccount", o.SmtpAccount);
    // The settings keep this password in clear; the entry is replaced by its protected form in
    // WriteSettingsPlan.
    w.Password("AlarmInfo", "SmtpPassword", o.SmtpPassword);
    w.Put("AlarmInfo", "SmtpServer", o.SmtpServer);
    w.Put("AlarmInfo", "SmtpPort", Int(o.SmtpPort));
    w.Put("AlarmInfo", "MailInterval", Int(o.MailInterval));
  }

  // [DisableRecCalleesInfo]
  if (edit.ForbiddenNumbers) {
    w.List("DisableRecCalleesInfo", "Count", *edit.ForbiddenNumbers, "Callee", "");
    plan.ForbiddenNumbers = edit.ForbiddenNumbers;
  }

  // [MailInfo], [LogLevel], [RecLog]
  w.PutIf(v.MailParams.SubjectTemplate != cur.MailParams.SubjectTemplate, "MailInfo",
          "SubjectTemplate", v.MailParams.SubjectTemplate);
  out.MailParams.SubjectTemplate = OneLine(v.MailParams.SubjectTemplate);
  w.PutIf(v.LogLevel != cur.LogLevel, "LogLevel", "level", Int(v.LogLevel));
  out.LogLevel = v.LogLevel;
  w.PutIf(v.RecLog.Enable != cur.RecLog.Enable, "RecLog", "Enable", Bool(v.RecLog.Enable));
  w.PutIf(v.RecLog.FileType != cur.RecLog.FileType, "RecLog", "FileType", Int(v.RecLog.FileType));
  out.RecLog = v.RecLog;

  // [DB], always.
  {
    const auto& n = v.DBInfo;
    auto& o = out.DBInfo;
    // ForbidAccessDB is not copied and keeps its current value. The entries below are made from
    // the trimmed copies, so file and memory agree.
    o.ConnMode = n.ConnMode;
    o.ODBCDsn = Trimmed(n.ODBCDsn);
    o.ODBCUser = Trimmed(n.ODBCUser);
    o.ODBCPass = Trimmed(n.ODBCPass);
    o.ODBCIsMySql = n.ODBCIsMySql;
    o.ODBCIsOracle = n.ODBCIsOracle;
    o.LocalAccess = n.LocalAccess;
    o.UserAccessPath = Trimmed(n.UserAccessPath);
    o.SqlSrvName = Trimmed(n.SqlSrvName);
    o.SqlSrvDBName = Trimmed(n.SqlSrvDBName);
    o.SqlSrvUser = Trimmed(n.SqlSrvUser);
    o.SqlSrvPass = Trimmed(n.SqlSrvPass);
    w.Put("DB", "ConnMode", Int(o.ConnMode));
    w.Put("DB", "ODBCDsn", o.ODBCDsn);
    w.Put("DB", "ODBCUser", o.ODBCUser);
    w.Password("DB", "ODBCPass", o.ODBCPass);
    w.Put("DB", "ODBCIsMySql", Bool(o.ODBCIsMySql));
    w.Put("DB", "ODBCIsOracle", Bool(o.ODBCIsOracle));
    w.Put("DB", "LocalAccess", Bool(o.LocalAccess));
    w.Put("DB", "UserAccessPath", o.UserAccessPath);
    w.Put("DB", "SqlSrvName", o.SqlSrvName);
    w.Put("DB", "SqlSrvDBName", o.SqlSrvDBName);
    w.Put("DB", "SqlSrvUser", o.SqlSrvUser);
    w.Password("DB", "SqlSrvPass", o.SqlSrvPass);
  }

  // [DtmfInfo], always.
  out.DtmfInfo = v.DtmfInfo;
  w.Put("DtmfInfo", "LimitMaxLen", Bool(v.DtmfInfo.LimitMaxLen));
  w.Put("DtmfInfo", "MaxLen", Int(v.DtmfInfo.MaxLen));
  w.Put("DtmfInfo", "StopRecvWhenHookCtrl", Bool(v.DtmfInfo.StopRecvWhenHookCtrl));
  w.Put("DtmfInfo", "StopRecvSecs", Int(v.DtmfInfo.StopRecvSecs));

  // The body makes no ini entry; the flag tells the caller that the template file has new lines.
  if (edit.mail_body_edited) {
    out.MailTemplateLines = v.MailTemplateLines;
    plan.mail_template_changed = true;
  }
  return plan;
}

// The order matters: protect, write, then erase. If protect fails nothing has been written yet,
// and if the write reports an error no key has been erased.
std::error_code WriteSettingsPlan(IniFile& ini, platform::SecretBox& secrets,
                                  const SettingsWritePlan& plan) {
  // A copy, because the plan is const; the protected text replaces the clear passwords here and
  // not in the plan. Empty passwords stay "" and need no key.
  std::vector<IniFile::Entry> entries = plan.entries;
  for (std::size_t index : plan.password_entries) {
    std::string& value = entries[index].value;
    if (value.empty()) continue;
    auto stored = secrets.protect(value);
    if (!stored) return std::make_error_code(std::errc::permission_denied);
    value = std::move(*stored);
  }
  if (std::error_code ec = ini.write_many(entries)) return ec;
  // The rebuilt sections keep only what was just written.
  for (const std::string& section : plan.rebuilt_sections) {
    // Keys are compared in lower case because the file may spell a key differently from the plan:
    // "dirpath[1]" must count as written and not be erased.
    std::set<std::string> written;
    for (const auto& e : entries) {
      if (e.section != section) continue;
      std::string key = e.key;
      for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      written.insert(std::move(key));
    }
    for (const std::string& key : ini.keys(section)) {
      std::string lower = key;
      for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (written.count(lower)) continue;
      // An error here leaves the new values in place beside some stale keys. ReadList ignores
      // numbers above the new count, so such leftovers do not enter the lists.
      if (std::error_code ec = ini.erase_key(section, key)) return ec;
    }
  }
  return {};
}

// Each line ends with '\n', so ReadMailTemplate also gives back a trailing empty line: {"a", ""}
// becomes "a\n\n" and is read as "a" and "". An empty list writes an empty file.
std::error_code WriteMailTemplate(const std::filesystem::path& file,
                                  const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += '\n';
  }
  return platform::write_file_atomically(file, content, kTemplateFileMode);
}

}  // namespace kelvane::core
