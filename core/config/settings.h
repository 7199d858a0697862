/*
 * Holds the program's configuration as plain value structs, one per group of settings, gathered in
 * Settings. Numbers and flags carry their starting values here and the remaining strings start
 * empty, so a default-constructed Settings is fully defined and a loader can overwrite just what
 * it finds. Nothing here checks ranges or keeps related members in step; code that fills a
 * Settings must do both before the object is shared. Strings, arrays and vectors are held by
 * value, so copying a Settings gives an independent object to edit.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/state_codes.h"

namespace kelvane::core {

// [DB]
struct ADBInfo {
  // Selects one of three ways to connect, while the struct keeps the fields for all of them side
  // by side, so switching the mode loses no entered value.
  std::int32_t ConnMode = 0;  // 0 embedded file, 1 ODBC data source, 2 SQL Server
  bool ForbidAccessDB = false;
  std::string ODBCDsn;
  std::string ODBCUser;
  std::string ODBCPass;  // clear in memory; protected in the file
  bool ODBCIsMySql = false;
  bool ODBCIsOracle = false;
  bool LocalAccess = true;
  std::string UserAccessPath;
  std::string SqlSrvName;
  std::string SqlSrvDBName;
  std::string SqlSrvUser;
  std::string SqlSrvPass;  // clear in memory; protected in the file
};

// [AlarmInfo]
struct AWarnParams {
  bool OfflineAlarmEnable = false;
  bool DisconnAlarmEnable = false;
  bool ByBuzzle = false;
  bool ByMail = false;
  std::string MailToAddress = "recipient@example.com";
  std::string MailFromAddress = "recorder@example.com";
  std::string MailSubject;
  std::string MailContent;
  std::string LastMailDate;
  std::string SmtpAccount = "recorder";
  std::string SmtpPassword;  // clear in memory; protected in the file
  std::string SmtpServer = "smtp.example.com";
  std::int32_t SmtpPort = 25;
  std::int32_t MailInterval = 4;  // hours
};

// [MailInfo]
struct AMailParams {
  std::int32_t SendMode = 0;
  std::string SubjectTemplate;
};

// Extra search roots of [FindDirInfo].
struct ANewSearchPathParams {
  bool NewPath1Enable = false;
  std::string NewPath1;
  bool NewPath2Enable = false;
  std::string NewPath2;
};

struct ATimeSecSeating {
  bool Enable = false;
  std::string From = "00:00:00";
  std::string To = "00:00:00";
  std::int32_t TempID = -1;
};

// [AutoSeatingInfo]
struct AAutoSeatingParams {
  bool AutoApply = false;
  bool ByHoursOfDay = false;
  bool ByDaysOfWeek = false;
  std::array<ATimeSecSeating, 4> TimeSec;
  // Index i belongs to key Day(i+2)TempID: index 0 is Day2TempID and index 6 is Day8TempID. All
  // seven values are spelled out because a shorter list would fill the rest with 0 instead of -1.
  std::array<std::int32_t, 7> DayTempID{-1, -1, -1, -1, -1, -1, -1};  // keys Day2TempID..Day8TempID
};

struct CommonInfoSection {
  bool AutoRunEnable = false;
  std::int32_t AutoRunMode = 0;
  bool ForbidDevWebOnConn = false;
  std::string LangName;
  bool ShowLangSelAtStart = true;
  std::int32_t AppFuncType = 0;
};

struct FuncControlSection {
  bool WebFuncEnable = true;
  bool MicFunc = false;
  bool PhoneBookEnable = false;
  bool WarnByMailFunc = false;
};

struct ViewStyleSection {
  std::int32_t ChanViewMode = 1;
  bool LogPanelVisible = true;
  std::int32_t DevViewMode = 0;
  bool VoxValueVisible = false;
};

struct RecInfoSection {
  std::int32_t RecControlMode = start_mode::kVoltage;  // 0..5
  bool PolarityEnable = false;
  std::string RecStartKey;
  std::string RecStopKey;
  std::string WPRecStopKey;
  bool WPRecStartByKey = false;
  std::string WPRecStartKey;
  bool NewRecPerHourt = true;
  std::int32_t RecCompressMode = 1;  // 0..4
  bool AgcEnable = true;
  std::int32_t FileNameRule = 0;
  std::int32_t FolderRule = 0;
};

struct LackSpaceInfoSection {
  std::int32_t MinDiskSpace = 50;  // MB
  bool AutoDelEnable = true;
  std::int32_t SpaceThreshToDel = 50;
  std::int32_t FileNumToDel = 20;
  bool AutoAlertEnable = true;
  // By default above SpaceThreshToDel, so as space shrinks the 100 mark is passed before the 50
  // mark; setting one does not move the other.
  std::int32_t SpaceThreshToAlert = 100;
};

struct AutoDelHisDataInfoSection {
  bool FuncVisible = false;
  bool AutoDelEnable = false;
  std::int32_t DelDaysAgo = 180;
  std::string StartTime = "01:00:00";
  bool DelEnableAtBoot = false;
  std::string LastDelDate;
};

struct BackupInfoSection {
  std::string BackupPath;
  std::string LastBackupDate;
};

struct MsgServerSection {
  bool RunEnable = false;
  std::string LocalIP;
  // Held wider than a 16-bit port, so a bad number such as 70000 stays visible and can be
  // rejected; narrowed unchecked to 16 bits it would turn into 4464.
  std::int32_t LocalPort = 8860;
};

struct TcpMsgServerSection {
  bool RunEnable = false;
  std::string LocalIP;
  std::int32_t LocalPort = 8870;
  std::string AccessWord = "qormazu";  // the TCP control protocol's access word
};

struct SessionIDInfoSection {
  // The string type sets no limit, so the length has to be checked before assigning.
  std::string SystemID;  // at most 20 characters
  std::int32_t CurrentSequence = 1;
  bool SendToDevice = false;
};

struct WebAccessInfoSection {
  bool RunEnable = false;
  std::int32_t RunPort = 8083;
};

struct RecLogSection {
  bool Enable = true;
  std::int32_t FileType = 0;  // 0 CSV, 1 text
};

struct LocalAccountSection {
  bool Enable = false;
  // Unlike the mail and database passwords this is not necessarily clear text, so find out which
  // form is stored before comparing it with typed input.
  std::string Password;  // stored form: a password hash (or clear text from an older file)
  std::string QueryPw;
  bool PermitExitWhenLogout = false;
  bool ClosePCWhenLogout = false;
};

struct SimpleStatSection {
  bool ViewCallsSum = true;
  bool ViewInboundSum = true;
  bool ViewOutboundSum = true;
  bool ViewMissedSum = true;
  bool ViewRecLenSum = true;
  bool ViewRecLenAverage = true;
  bool ViewThisMonthSum = false;
  std::int32_t ObjectBy = 0;
};

struct DtmfInfoSection {
  bool LimitMaxLen = false;
  // Keeps its number even while LimitMaxLen is false, so test the flag to learn whether a limit
  // applies.
  std::int32_t MaxLen = 32;
  bool StopRecvWhenHookCtrl = false;
  std::int32_t StopRecvSecs = 30;
};

struct PlayAtStartSection {
  bool PlayAtRecStart = false;
  bool MntAtRecStart = false;
};

// Every setting of system.ini (the lists of folders and numbers live in
// CoreState under their locks). Readers hold an immutable snapshot.
struct Settings {
  CommonInfoSection CommonInfo;
  FuncControlSection FuncControl;
  ViewStyleSection ViewStyle;
  ANewSearchPathParams NewSearchPathParams;
  RecInfoSection RecInfo;
  // Does not follow a change of RecCompressMode by itself: call RecordFormatCodeOf with the new
  // mode and store the result here. It returns -1 for a mode outside 0..4, so check for that
  // before storing.
  std::int32_t RecordFormatCode = 1;  // derived from RecInfo.RecCompressMode
  LackSpaceInfoSection LackSpaceInfo;
  AutoDelHisDataInfoSection AutoDelHisDataInfo;
  BackupInfoSection BackupInfo;
  MsgServerSection MsgServer;
  TcpMsgServerSection TcpMsgServer;
  SessionIDInfoSection SessionIDInfo;
  WebAccessInfoSection WebAccessInfo;
  AWarnParams WarnParams;
  AMailParams MailParams;
  std::int32_t FontSize = 8;  // [FontInfo], 8..14
  std::int32_t LogLevel = 1;  // [LogLevel] level
  RecLogSection RecLog;
  AAutoSeatingParams AutoSeatingParams;
  LocalAccountSection LocalAccount;
  SimpleStatSection SimpleStat;
  DtmfInfoSection DtmfInfo;
  ADBInfo DBInfo;
  PlayAtStartSection PlayAtStart;
  bool FTPStationWriteFileHeader = false;  // [FTPStation] WriteFileHeader
  bool DBLineProEnable = false;            // [DBLinePro] Enable
  std::vector<std::string> MailTemplateLines;
};

// Device record format code of a RecCompressMode (0..4); -1 for other values.
int RecordFormatCodeOf(int rec_compress_mode);

}  // namespace kelvane::core
