#pragma once

// Every named text of the core: X(identifier, [common] key, built-in default).
// The built-in defaults are Simplified Chinese. "Col.CallerName" is read twice:
// into the call list's column header and into the web pages' caller-name label.
// clang-format off
#define KELVANE_MESSAGE_TEXTS(X) \
  X(ColDirection, "Col.Direction", "方向") \
  X(ColChannel, "Col.Channel", "通道") \
  X(ColLineDescription, "Col.LineDescription", "线路名称") \
  X(ColAgentName, "Col.AgentName", "坐席名称") \
  X(ColDate, "Col.Date", "日期") \
  X(ColTime, "Col.Time", "时间") \
  X(ColCallerID, "Col.CallerID", "主叫") \
  X(ColDialed, "Col.Dialed", "按键码") \
  X(ColDuration, "Col.Duration", "持续时间") \
  X(ColNote, "Col.Note", "备注") \
  X(ColAgentID, "Col.AgentID", "坐席工号") \
  X(ColCallerName, "Col.CallerName", "主叫名称") \
  X(CallerNameLabel, "Col.CallerName", "对方姓名") \
  X(ColCallSessionID, "Col.CallSessionID", "呼叫序号") \
  X(ColLockFlag, "Col.LockFlag", "锁定标志") \
  X(ColBackupFlag, "Col.BackupFlag", "备份标志") \
  X(ColRings, "Col.Rings", "振铃次数") \
  X(ColCallInbound, "Col.CallInbound", "呼入") \
  X(ColCallOutbound, "Col.CallOutbound", "呼出") \
  X(ColCallMissed, "Col.CallMissed", "未接") \
  X(ColCallUnknown, "Col.CallUnknown", "未知") \
  X(ColCalloutNoanswer, "Col.CalloutNoanswer", "呼出失败") \
  X(MonChannel, "Mon.Channel", "通道") \
  X(MonLineName, "Mon.LineName", "线路名称") \
  X(MonAgentID, "Mon.AgentID", "座席工号") \
  X(MonAgentName, "Mon.AgentName", "座席名称") \
  X(MonRings, "Mon.Rings", "振铃") \
  X(MonCallerID, "Mon.CallerID", "主叫") \
  X(MonDialed, "Mon.Dialed", "按键码") \
  X(MonLength, "Mon.Length", "通话时长") \
  X(MonRecState, "Mon.RecState", "录音状态") \
  X(MonStartMode, "Mon.StartMode", "启动方式") \
  X(MonDeviceIP, "Mon.DeviceIP", "设备IP") \
  X(MonNote, "Mon.Note", "备注") \
  X(LogStartProgram, "Log.StartProgram", "启动程序") \
  X(LogExitProgram, "Log.ExitProgram", "退出程序") \
  X(LogDeployDeviceIs, "Log.DeployDeviceIs", "配置的设备数为 %d, 总通道数为 %d") \
  X(LogBackupStart, "Log.BackupStart", "备份开始, 系统正在将录音文件和记录备份到 %s ...") \
  X(LogBackupEnd, "Log.BackupEnd", "备份已结束，共备份了 %d 个录音文件和记录") \
  X(LogClearingStart, "Log.ClearingStart", "可录空间不足! 开始清理最早的 %d 条录音记录和文件...") \
  X(LogClearingEnd, "Log.ClearingEnd", "清理结束! 共删除了 %d 条录音记录 \\ %d 个录音文件") \
  X(LogDelHisRecordSucc, "Log.DelHisRecordSucc", "从数据库里成功删除 %s 之前的录音历史记录!") \
  X(LogDelHisRecordFail, "Log.DelHisRecordFail", "从数据库里删除 %s 之前的录音历史记录失败!") \
  X(LogDelHisRecFilesFromFolder, "Log.DelHisRecFilesFromFolder", "从 %s 删除日期早于%s的录音文件...") \
  X(LogDelHisRecFile, "Log.DelHisRecFile", "已删除录音文件 %s!") \
  X(LogCopyFileFail, "Log.CopyFileFail", "拷贝录音文件 %s 失败!") \
  X(LogOnBackuping, "Log.OnBackuping", "正在备份呼叫记录...") \
  X(LogOnExportingFiles, "Log.OnExportingFiles", "正在导出录音文件...") \
  X(LogOnImportingRecords, "Log.OnImportingRecords", "正在导入录音记录...") \
  X(LogCantFindFile, "Log.CantFindFile", "找不到录音文件 '%s'") \
  X(LogCreateFolderFail, "Log.CreateFolderFail", "创建文件夹 '%s' 失败!") \
  X(LogExportFilesEnd1, "Log.ExportFilesEnd1", "导出完成! 成功导出了 %d 个文件") \
  X(LogExportFilesEnd2, "Log.ExportFilesEnd2", "导出完成! 选中了 %d 个文件，成功导出了 %d 个文件") \
  X(LogSelectPathToSave, "Log.SelectPathToSave", "请选择保存路径") \
  X(LogSelectPathToSearch, "Log.SelectPathToSearch", "请选择查找路径") \
  X(LogOnhook, "Log.Onhook", "[%s] 挂机") \
  X(LogOffhook, "Log.Offhook", "[%s] 摘机") \
  X(LogOffline, "Log.Offline", "[%s] 线路已断开，请检查该通道的连线!") \
  X(LogDTMF, "Log.DTMF", "[%s] 检测到按键码[%s]") \
  X(LogRing, "Log.Ring", "[%s] 振铃[第%d次]") \
  X(LogVoxOn, "Log.VoxOn", "[%s] 检测到线路上出现声音") \
  X(LogVoxOff, "Log.VoxOff", "[%s] 检测到线路上的声音已消失") \
  X(LogPolarityReverse, "Log.PolarityReverse", "[%s] 检测到线路极性反转") \
  X(LogCallerID, "Log.CallerID", "[%s] 主叫: %s [%s]") \
  X(LogOnRecording, "Log.OnRecording", "[%s] 正在录音 [%s]") \
  X(LogForbidRec, "Log.ForbidRec", "[%s] 停止录音，原因 - 号码 %s 禁止录音") \
  X(LogDeleteFileFail, "Log.DeleteFileFail", "删除录音文件 %s 失败!") \
  X(LogFileTooShort, "Log.FileTooShort", "[%s] 录音文件长度小于最小时间，已被丢弃!") \
  X(LogChangeFileName, "Log.ChangeFileName", "将录音文件名称 %s 改成 %s") \
  X(LogDiskSpaceFull, "Log.DiskSpaceFull", "录音空间已满，无法生成新的录音文件!") \
  X(LogRecordFail, "Log.RecordFail", "[%s] 录音失败[%s, 返回值 %d]") \
  X(LogDeleteCount, "Log.DeleteCount", "删除掉 %d 条录音记录!") \
  X(LogCallRecordKept, "Log.CallRecordKept", "呼叫记录未能写入数据库, 已暂存在本机; 共有 %d 条记录等待写入") \
  X(LogKeptRecordsStored, "Log.KeptRecordsStored", "已将 %d 条暂存的呼叫记录写入数据库; 仍有 %d 条等待写入") \
  X(LogExportRecordsEnd, "Log.ExportRecordsEnd", "成功导出了 %d 条记录") \
  X(LogClearBackupFlag, "Log.ClearBackupFlag", "用户已清空备份标志;下次备份将从第一条记录开始") \
  X(LogClearBackupFlagFail, "Log.ClearBackupFlagFail", "清空备份标志失败: 呼叫记录数据库无法写入! 上次备份的日期已保留") \
  X(LogInformation, "Log.Information", "消息") \
  X(LogAlerting, "Log.Alerting", "提醒") \
  X(LogWarning, "Log.Warning", "警告") \
  X(LogError, "Log.Error", "错误") \
  X(LogNoBackupPath, "Log.NoBackupPath", "您尚未设置备份路径。请先在 '系统设置' 中设置备份路径!") \
  X(LogBackupPathNotExist, "Log.BackupPathNotExist", "备份路径不存在。请在 '系统设置' 中修改备份路径!") \
  X(LogBackupPathError, "Log.BackupPathError", "备份路径不能为当前系统路径。请在 '系统设置' 中修改备份路径!") \
  X(LogAlreadyBackup, "Log.AlreadyBackup", "系统的呼叫记录已全部备份过。如要重新备份，请先在'系统设置->备份'中清空备份标志!") \
  X(LogDestPathInvalid, "Log.DestPathInvalid", "目的路径无效!") \
  X(LogSelectBackupPath, "Log.SelectBackupPath", "请选择备份路径:") \
  X(LogOperationSucc, "Log.OperationSucc", "操作成功!") \
  X(LogOperationFail, "Log.OperationFail", "操作失败!") \
  X(LogOperationDone, "Log.OperationDone", "操作已完成") \
  X(LogSyncToDeviceFail, "Log.SyncToDeviceFail", "同步未完成: 有 %d 个通道的参数没有被设备接受!") \
  X(LogImportFileNotExist, "Log.ImportFileNotExist", "要导入的录音记录文件不存在!") \
  X(LogImportRecordsEnd, "Log.ImportRecordsEnd", "共导入 %d 条呼叫记录!") \
  X(LogImportRecordsSkipped, "Log.ImportRecordsSkipped", "共导入 %d 条呼叫记录, 另有 %d 条记录已在数据库中, 没有重复导入!") \
  X(LogNoRecordingFiles, "Log.NoRecordingFiles", "系统内没有任何录音文件!") \
  X(LogConfirmExport, "Log.ConfirmExport", "共有 %d 个录音文件，导出可能要花一些时间。确定要导出吗?") \
  X(LogDeleteLockAlert, "Log.DeleteLockAlert", "要删除的文件中有的已被锁定。请先解除锁定,再删除!") \
  X(LogNoColumnAlert, "Log.NoColumnAlert", "至少有一列必须可见。请在以下列中选择，然后继续") \
  X(LogLimitPathAlert, "Log.LimitPathAlert", "磁盘指定了一个以上的路径!") \
  X(LogNumberAlreadyExist, "Log.NumberAlreadyExist", "号码已存在!") \
  X(LogSelectStartKey, "Log.SelectStartKey", "请选择按键控制的录音启动键!") \
  X(LogPathNotExists, "Log.PathNotExists", "路径不存在!") \
  X(LogLengthInvalid, "Log.LengthInvalid", "最短时间必须小于最长时间!") \
  X(LogLineBreakInvalid, "Log.LineBreakInvalid", "输入的内容不能包含换行符!") \
  X(LogSaveFileFailed, "Log.SaveFileFailed", "保存文件'%s'失败: %s") \
  X(LogConfirmBackup, "Log.ConfirmBackup", "共有 %d 个记录未备份。备份可能要花一些时间，确定要备份吗?") \
  X(LogConfirmExit, "Log.ConfirmExit", "您确定要关闭本系统吗？") \
  X(LogConfirmOverwrite, "Log.ConfirmOverwrite", "文件'%s'已存在，要覆盖它吗?") \
  X(LogConfirmDelRecord, "Log.ConfirmDelRecord", "您确定要删除选中的记录吗?") \
  X(LogConfirmDelRecords, "Log.ConfirmDelRecords", "您确定要删除选中的 %d 条记录吗?") \
  X(LogConfirmDelUser, "Log.ConfirmDelUser", "您确定要删除 [%s] 用户信息吗？") \
  X(LogConfirmDelUsers, "Log.ConfirmDelUsers", "您确定要删除选中的 %d 条用户信息吗？") \
  X(LogUserDeleted, "Log.UserDeleted", "删除掉 %d 条用户信息!") \
  X(LogConfirmCreateFolder, "Log.ConfirmCreateFolder", "路径 '%s' 不存在。要创建它吗？") \
  X(LogRcvConnReqFail, "Log.RcvConnReqFail", "收到设备的连接请求，但序列号匹配失败 - 序列号 %s, IP地址 %s, 端口 %d") \
  X(LogLoginSucc, "Log.LoginSucc", "设备%d%s- 登录成功(%s), 连接已建立") \
  X(LogLoginFail, "Log.LoginFail", "设备%d%s- 登录失败(%s), 原因: %s") \
  X(LogDevDisconnected, "Log.DevDisconnected", "设备%d%s- 连接中断") \
  X(LogDevLogoutFinished, "Log.DevLogoutFinished", "设备%d%s- 退出登录") \
  X(LogDevName, "Log.DevName", "通道%d") \
  X(LogShowDevIPAddr, "Log.ShowDevIPAddr", "显示设备的IP地址") \
  X(LogShowDevComment, "Log.ShowDevComment", "显示设备的备注信息") \
  X(LogEnableDevice, "Log.EnableDevice", "允许使用设备") \
  X(LogDisableDevice, "Log.DisableDevice", "暂停使用设备") \
  X(LogDevicePaused, "Log.DevicePaused", "已暂停") \
  X(LogStartDeviceLog, "Log.StartDeviceLog", "允许使用设备%d%s (%s)") \
  X(LogStopDeviceLog, "Log.StopDeviceLog", "暂停使用设备%d%s (%s)") \
  X(LogPortOutOfRange, "Log.PortOutOfRange", "端口必须是 1 到 65535 之间的数字!") \
  X(LogWebPortBusy, "Log.WebPortBusy", "网页访问不能使用 TCP 端口 %d: %s") \
  X(LogSettingsNotSaved, "Log.SettingsNotSaved", "设置保存失败: %s") \
  X(LogDeviceListAfterRestart, "Log.DeviceListAfterRestart", "设备列表已保存，重新启动本程序后生效。") \
  X(LogFirewallPort, "Log.FirewallPort", "本程序不修改系统的防火墙。请让系统管理员允许 TCP 端口 %d 上的连接。") \
  X(MsgBoxYes, "MsgBox.Yes", "是(&Y)") \
  X(MsgBoxNo, "MsgBox.No", "否(&N)") \
  X(MsgBoxOK, "MsgBox.OK", "确定") \
  X(MsgBoxAlerting, "MsgBox.Alerting", "提示") \
  X(MsgBoxError, "MsgBox.Error", "错误") \
  X(FilterExportRecords, "Filter.ExportRecords", "数据库文件(*.dat)|*.dat|文本文件(*.txt)|*.txt|Excel表格(*.csv)|*.csv") \
  X(FilterImportRecords, "Filter.ImportRecords", "数据库文件(*.dat)|*.dat") \
  X(MsgDeviceInitError, "Msg.DeviceInitError", "系统初始化失败(%d)!") \
  X(MsgNoBoxConfigured, "Msg.NoBoxConfigured", "未配置录音设备, 请在'系统设置'的'设备地址'中添加设备") \
  X(MsgSelectLanguage, "Msg.SelectLanguage", "请选择一种语言!") \
  X(MsgShowLangAlert, "Msg.ShowLangAlert", "您仍然可以在'系统设置'中选择启动该窗体!") \
  X(MsgClosePCForbidden, "Msg.ClosePCForbidden", "禁止关闭电脑! 请先登录并退出录音软件。") \
  X(MsgPlay, "Msg.Play", "播放选中的录音文件") \
  X(MsgPlayPaused, "Msg.PlayPaused", "播放暂停的录音文件") \
  X(MsgStopPlaying, "Msg.StopPlaying", "停止播放") \
  X(MsgSetMute, "Msg.SetMute", "设置成静音") \
  X(MsgCancelMute, "Msg.CancelMute", "取消静音") \
  X(MsgShowElapsedTime, "Msg.ShowElapsedTime", "显示已播放的时间") \
  X(MsgShowOccurTime, "Msg.ShowOccurTime", "显示录音当时的时刻") \
  X(MsgInputUserName, "Msg.InputUserName", "请输入用户名称!") \
  X(MsgUserNameAlreadyExists, "Msg.UserNameAlreadyExists", "该用户名称已存在!") \
  X(CauseUserNotExist, "Cause.UserNotExist", "用户名不存在") \
  X(CausePasswordError, "Cause.PasswordError", "密码错误") \
  X(CauseConnFull, "Cause.ConnFull", "设备已被其它地方( %s:%d )登录, 连接已满") \
  X(CauseTimeOut, "Cause.TimeOut", "超时") \
  X(CaptionNewUser, "Caption.NewUser", "新建用户信息") \
  X(CaptionEditUser, "Caption.EditUser", "编辑用户信息") \
  X(CaptionLogon, "Caption.Logon", "登录") \
  X(CaptionLogout, "Caption.Logout", "登出") \
  X(CaptionAllDepartment, "Caption.AllDepartment", "所有部门") \
  X(CaptionManager, "Caption.Manager", "管理员") \
  X(CaptionViewer, "Caption.Viewer", "查看员") \
  X(RightYes, "Right.Yes", "有") \
  X(RightNo, "Right.No", "无") \
  X(RightAll, "Right.All", "全部") \
  X(RightPart, "Right.Part", "部分") \
  X(RecStateFree, "RecState.Free", "空闲") \
  X(RecStateRecording, "RecState.Recording", "录音中") \
  X(RecStateDisabled, "RecState.Disabled", "禁止") \
  X(StartModeVolControl, "StartMode.VolControl", "压控") \
  X(StartModeKeyControl, "StartMode.KeyControl", "键控") \
  X(StartModeVoxControl, "StartMode.VoxControl", "声控") \
  X(StartModeManualControl, "StartMode.ManualControl", "手动") \
  X(StartModeWPControl, "StartMode.WPControl", "声控和远程控制") \
  X(StartModeTRControl, "StartMode.TRControl", "窗口柜台方式") \
  X(WebTitle, "Web.Title", "Sorvic") \
  X(WebLogoPicture, "Web.LogoPicture", "logo.gif") \
  X(WebLeftBottomContent, "Web.LeftBottomContent", "Sorvic V%s") \
  X(WebBottomBGColor, "Web.BottomBGColor", "#006060") \
  X(WebCharset, "Web.Charset", "UTF-8") \
  X(WebCopyright, "Web.Copyright", "Copyright (C) Brevox. All rights reserved.") \
  X(WebCompanyWebSite, "Web.CompanyWebSite", "https://www.example.com/") \
  X(WebCompanyWebSiteName, "Web.CompanyWebSiteName", "Brevox") \
  X(WebInputNameAndPass, "Web.InputNameAndPass", "请输入用户名和密码:") \
  X(WebUserName, "Web.UserName", "用户名") \
  X(WebPassword, "Web.Password", "密码") \
  X(WebLogOn, "Web.LogOn", "登录") \
  X(WebLogOut, "Web.LogOut", "退出登录") \
  X(WebHello, "Web.Hello", "您好") \
  X(WebSearchOption, "Web.SearchOption", "查询选项:") \
  X(WebDateTemplet, "Web.DateTemplet", "日期模板") \
  X(WebDate, "Web.Date", "日期") \
  X(WebTime, "Web.Time", "时间") \
  X(WebCallerID, "Web.CallerID", "来电号码") \
  X(WebDialed, "Web.Dialed", "拨出号码") \
  X(WebComment, "Web.Comment", "备注") \
  X(WebChannel, "Web.Channel", "通道") \
  X(WebLine, "Web.Line", "线路") \
  X(WebAgent, "Web.Agent", "座席") \
  X(WebLength, "Web.Length", "长度") \
  X(WebTestScore, "Web.TestScore", "分数") \
  X(WebTestGrade, "Web.TestGrade", "得分率") \
  X(WebRingsLargerThanOrEqual, "Web.RingsLargerThanOrEqual", "振铃大于等于") \
  X(WebRingsSmallerThanOrEqual, "Web.RingsSmallerThanOrEqual", "振铃小于等于") \
  X(WebLenLargerThan, "Web.LenLargerThan", "长度大于") \
  X(WebLenSmallerThan, "Web.LenSmallerThan", "长度小于") \
  X(WebAll, "Web.All", "全部") \
  X(WebInbound, "Web.Inbound", "接听") \
  X(WebOutbound, "Web.Outbound", "拨出") \
  X(WebMissedCall, "Web.MissedCall", "未接来电") \
  X(WebGradeOrNot, "Web.GradeOrNot", "是否已考核") \
  X(WebGraded, "Web.Graded", "已考核") \
  X(WebNotGraded, "Web.NotGraded", "未考核") \
  X(WebGradeLargerThan, "Web.GradeLargerThan", "得分率大于等于") \
  X(WebGradeSmallerThan, "Web.GradeSmallerThan", "得分率小于等于") \
  X(WebSearch, "Web.Search", "查询") \
  X(WebYear, "Web.Year", "年") \
  X(WebMonth, "Web.Month", "月") \
  X(WebDay, "Web.Day", "日") \
  X(WebHour, "Web.Hour", "时") \
  X(WebMinute, "Web.Minute", "分") \
  X(WebSecond, "Web.Second", "秒") \
  X(WebFirstPage, "Web.FirstPage", "首页") \
  X(WebLastPage, "Web.LastPage", "末页") \
  X(WebPriorPage, "Web.PriorPage", "上一页") \
  X(WebNextPage, "Web.NextPage", "下一页") \
  X(WebPage, "Web.Page", "页") \
  X(WebRecord, "Web.Record", "条记录") \
  X(WebRecords, "Web.Records", "条记录") \
  X(WebPlay, "Web.Play", "播放") \
  X(WebDownload, "Web.Download", "下载") \
  X(WebDelete, "Web.Delete", "删除") \
  X(WebConfirmDelete, "Web.ConfirmDelete", "您确定要删除这条通话记录及其录音文件吗?") \
  X(WebEdit, "Web.Edit", "编辑") \
  X(WebStatistic, "Web.Statistic", "统计") \
  X(WebModifyPassword, "Web.ModifyPassword", "修改密码") \
  X(WebOldPassword, "Web.OldPassword", "原密码") \
  X(WebNewPassword, "Web.NewPassword", "新密码") \
  X(WebConfirmNewPassword, "Web.ConfirmNewPassword", "确认新密码") \
  X(WebOK, "Web.OK", "确定") \
  X(WebReturn, "Web.Return", "返回") \
  X(WebUserNotExists, "Web.UserNotExists", "用户不存在!") \
  X(WebPasswordError, "Web.PasswordError", "密码错误!") \
  X(WebReachMaxConn, "Web.ReachMaxConn", "服务器的连接已达到最大数，请稍候重试!") \
  X(WebLogonFailed, "Web.LogonFailed", "用户名或密码错误!") \
  X(WebNotLogonYet, "Web.NotLogonYet", "您尚未登录!") \
  X(WebResultIsEmpty, "Web.ResultIsEmpty", "查询结果为空!") \
  X(WebWithoutSearchRight, "Web.WithoutSearchRight", "无查询权限!") \
  X(WebPasswordNotMatch, "Web.PasswordNotMatch", "两次输入的新密码不一致!") \
  X(WebTooManyTries, "Web.TooManyTries", "尝试次数过多, 请稍后再试!") \
  X(WebOperationSucc, "Web.OperationSucc", "操作成功!") \
  X(WebOperationFail, "Web.OperationFail", "操作失败!") \
  X(WebChannelsState, "Web.ChannelsState", "通道状态") \
  X(WebAgentID, "Web.AgentID", "座席工号") \
  X(WebRings, "Web.Rings", "振铃次数") \
  X(WebRecState, "Web.RecState", "录音状态") \
  X(WebStartMode, "Web.StartMode", "录音模式") \
  X(WebDeviceIP, "Web.DeviceIP", "设备IP") \
  X(WebMonOCXDownload, "Web.MonOCXDownload", "第一次使用时, 请下载本控件压缩包, 解压并运行reg.bat") \
  X(WebOffhook, "Web.Offhook", "摘机") \
  X(WebOnhook, "Web.Onhook", "挂机") \
  X(WebRinging, "Web.Ringing", "振铃") \
  X(WebOffline, "Web.Offline", "未接线") \
  X(WebGradeDetailInfo, "Web.GradeDetailInfo", "通话记录考核得分详情") \
  X(WebNO, "Web.NO.", "序号") \
  X(WebCriterion, "Web.Criterion", "考核项") \
  X(WebCriterionDesc, "Web.CriterionDesc", "考核项说明") \
  X(WebCriterionMaxScore, "Web.CriterionMaxScore", "最大分数") \
  X(WebCriterionScore, "Web.CriterionScore", "得分") \
  X(WebCriterionGrade, "Web.CriterionGrade", "得分率") \
  X(WebSummarize, "Web.Summarize", "总计") \
  X(WebStatNO, "WebStat.NO.", "序号") \
  X(WebStatChan, "WebStat.Chan", "通道") \
  X(WebStatAgent, "WebStat.Agent", "座席") \
  X(WebStatCalls, "WebStat.Calls", "呼叫总数") \
  X(WebStatInbounds, "WebStat.Inbounds", "呼入数") \
  X(WebStatOutbounds, "WebStat.Outbounds", "呼出数") \
  X(WebStatMisseds, "WebStat.Misseds", "未接来电数") \
  X(WebStatLength, "WebStat.Length", "录音总时长") \
  X(WebStatAvgLength, "WebStat.AvgLength", "平均录音时长") \
  X(WebStatReadFailed, "WebStat.ReadFailed", "读取通话记录失败, 无法统计!") \
  X(WebStatBadTime, "WebStat.BadTime", "时间格式错误, 请按 yyyy-MM-dd hh:nn:ss 输入!") \
  X(WebLogStartWebServer, "WebLog.StartWebServer", "启动web服务器") \
  X(WebLogStartWebServerFail, "WebLog.StartWebServerFail", "启动Web服务器失败! 请检查本机的防火墙设置, 并确保TCP端口[%d]没有被其它程序占用") \
  X(WebLogStopWebServer, "WebLog.StopWebServer", "停止web服务器") \
  X(WebLogLogonSucc, "WebLog.LogonSucc", "用户 [%s] 登录成功") \
  X(WebLogLogonFail, "WebLog.LogonFail", "用户 [%s] 登录失败，原因 - %s") \
  X(WebLogTooManyFailures, "WebLog.TooManyFailures", "登录失败次数过多") \
  X(WebLogCredentialsTooLong, "WebLog.CredentialsTooLong", "用户名或密码过长") \
  X(WebLogLogout, "WebLog.Logout", "用户 [%s] 退出登录") \
  X(WebLogCookieTimeout, "WebLog.CookieTimeout", "用户 [%s] 被注销，原因 - 长久不操作") \
  X(WebLogSearch, "WebLog.Search", "用户 [%s] 执行查询操作") \
  X(WebLogPlayDownloadSucc, "WebLog.PlayDownloadSucc", "用户 [%s] 播放或下载录音文件[%s]") \
  X(WebLogPlayDownloadFail, "WebLog.PlayDownloadFail", "用户 [%s] 播放或下载录音文件[%s]失败 - 原因：找不到文件") \
  X(WebLogDel, "WebLog.Del", "用户 [%s] 删除录音记录[ID=%d]及其录音文件") \
  X(WebLogModifyPWSucc, "WebLog.ModifyPWSucc", "用户 [%s] 成功修改登录密码") \
  X(WebLogModifyPWFail, "WebLog.ModifyPWFail", "用户 [%s] 修改登录密码失败") \
  X(WebLogStartMonitor, "WebLog.StartMonitor", "用户 [%s] 启动监听通道%d") \
  X(WebLogStopMonitor, "WebLog.StopMonitor", "用户 [%s] 停止监听通道%d") \
  X(ReportDay, "Report.Day", "天") \
  X(ReportDays, "Report.Days", "天") \
  X(ReportChannel, "Report.Channel", "通道") \
  X(ReportAgent, "Report.Agent", "座席") \
  X(SimStatisNo, "SimStatis.No", "序号") \
  X(SimStatisSumThisMonth, "SimStatis.SumThisMonth", "(本月累计)") \
  X(SimStatisCounting, "SimStatis.Counting", "正在统计... 已读 %d 条记录") \
  X(SimStatisFailed, "SimStatis.Failed", "统计失败，结果不完整，未显示: %s") \
  X(SimStatisMalformedLength, "SimStatis.MalformedLength", "有 %d 条记录的录音长度格式错误(如 '%s')，按 0 秒计算") \
  X(ReportTitleDynamic, "Report.TitleDynamic", "动态分析报表") \
  X(ReportTitleStatistic, "Report.TitleStatistic", "统计分析报表") \
  X(ReportOptions, "Report.Options", "查询选项:") \
  X(ReportPeriod, "Report.Period", "选定的时间段: 从 %s 到 %s") \
  X(ReportSelectedChannels, "Report.SelectedChannels", "选定的通道:") \
  X(ReportSelectedAgents, "Report.SelectedAgents", "选定的座席:") \
  X(ReportValueDuration, "Report.ValueDuration", "录音长度") \
  X(ReportValueCalls, "Report.ValueCalls", "呼叫个数") \
  X(ReportValueInbound, "Report.ValueInbound", "呼入个数") \
  X(ReportValueOutbound, "Report.ValueOutbound", "呼出个数") \
  X(ReportValueMissed, "Report.ValueMissed", "未接来电个数") \
  X(ReportByHour, "Report.ByHour", "一天的24小时") \
  X(ReportByWeekday, "Report.ByWeekday", "一周的7天") \
  X(ReportByDay, "Report.ByDay", "选中的各天") \
  X(ReportHourName, "Report.HourName", "%d 时") \
  X(ReportMonday, "Report.Monday", "星期一") \
  X(ReportTuesday, "Report.Tuesday", "星期二") \
  X(ReportWednesday, "Report.Wednesday", "星期三") \
  X(ReportThursday, "Report.Thursday", "星期四") \
  X(ReportFriday, "Report.Friday", "星期五") \
  X(ReportSaturday, "Report.Saturday", "星期六") \
  X(ReportSunday, "Report.Sunday", "星期日") \
  X(ReportViewParam, "Report.ViewParam", "查看参数：") \
  X(ReportDetails, "Report.Details", "详细信息:") \
  X(ReportTotal, "Report.Total", "合计:") \
  X(ReportTotalDuration, "Report.TotalDuration", "录音总时长:") \
  X(ReportAverageCall, "Report.AverageCall", "平均录音时长(每个呼叫):") \
  X(ReportAverageDay, "Report.AverageDay", "平均录音时长(每天):") \
  X(ReportEarliest, "Report.Earliest", "最早的记录:") \
  X(ReportLatest, "Report.Latest", "最近的记录:") \
  X(ReportCallsPerDay, "Report.CallsPerDay", "呼叫总数/平均呼叫次数(每天):") \
  X(ReportInboundPerDay, "Report.InboundPerDay", "呼入总数/平均呼入次数(每天):") \
  X(ReportOutboundPerDay, "Report.OutboundPerDay", "呼出总数/平均呼出次数(每天):") \
  X(ReportMissedPerDay, "Report.MissedPerDay", "未接总数/平均未接次数(每天):") \
  X(ReportUnitHour, "Report.UnitHour", "时") \
  X(ReportUnitMinute, "Report.UnitMinute", "分") \
  X(ReportUnitSecond, "Report.UnitSecond", "秒") \
  X(ReportGraphBar, "Report.GraphBar", "圆柱图(Bar)") \
  X(ReportGraphHBar, "Report.GraphHBar", "水平圆柱图(HBar)") \
  X(ReportGraphLine, "Report.GraphLine", "折线图(Line)") \
  X(ReportGraphFastLine, "Report.GraphFastLine", "快线图(FastLine)") \
  X(ReportGraphPie, "Report.GraphPie", "圆饼图(Pie)") \
  X(ReportAnalyse, "Report.Analyse", "分析") \
  X(ReportReset, "Report.Reset", "重置") \
  X(ReportStartAfterEnd, "Report.StartAfterEnd", "选择的开始时间不能晚于结束时间!") \
  X(ReportOverAYear, "Report.OverAYear", "动态分析下选定的时间范围不能超过1年!") \
  X(ReportNoChannel, "Report.NoChannel", "没有选中任何通道，无法进行统计!") \
  X(ReportNoAgent, "Report.NoAgent", "没有选中任何座席，无法进行统计!") \
  X(FilterReport, "Filter.Report", "PDF文件(*.pdf)|*.pdf|Excel 表格(*.csv)|*.csv|文本文件(*.txt)|*.txt") \
  X(FilterStatistics, "Filter.Statistics", "Excel表格(*.csv)|*.csv") \
  X(MailDefaultBody, "Mail.DefaultBody", "这是电话录音系统生成的一个录音记录，附件是录音文件。|\"\"|\"    日期：%date%\"|\"    时间：%time%\"|\"    线路：%line%\"|\"    座席：%agent%\"|\"    主叫：%cid%\"|\"    主叫姓名：%callername%\"|\"    按键码：%dtmf%\"|\"    持续时间：%during%\"|\"\"|打开附件，可以播放该录音文件。") \
  X(AboutVersion, "About.Version", "版本:  %s") \
  X(MailTestConnectFailed, "MailTest.ConnectFailed", "连接服务嚣失败:") \
  X(MailTestSendFailed, "MailTest.SendFailed", "在发送过程中发生错误:") \
  X(MailTestSent, "MailTest.Sent", "发送成功!") \
  X(DBTestConnected, "DBTest.Connected", "Connect to database success!") \
  X(DBTestFailed, "DBTest.Failed", "Connect to database Fail!") \
  X(DBTestFileMissing, "DBTest.FileMissing", "error: cant find access db file!") \
  X(DBTestFileNotOpened, "DBTest.FileNotOpened", "error: exception when connect to access file!") \
  X(MsgTotalRecord, "Msg.TotalRecord", "共找到 %d 条记录") \
  X(MsgSearching, "Msg.Searching", "正在查询...") \
  X(MsgSelChannel, "Msg.SelChannel", "根据通道号查询") \
  X(MsgSelLineDescription, "Msg.SelLineDescription", "根据线路名称查询") \
  X(MsgSelAgent, "Msg.SelAgent", "根据座席名称查询") \
  X(MsgUnknown, "Msg.Unknown", "未知") \
  X(PhoneBookColName, "PhoneBook.ColName", "联系人姓名") \
  X(PhoneBookColPhoneNum1, "PhoneBook.ColPhoneNum1", "电话号码1") \
  X(PhoneBookColPhoneNum2, "PhoneBook.ColPhoneNum2", "电话号码2") \
  X(PhoneBookColComment, "PhoneBook.ColComment", "备注") \
  X(PhoneBookFilterXls, "PhoneBook.FilterXls", "Excel文件(.xls) (*.xls)") \
  X(PhoneBookFilterXlsx, "PhoneBook.FilterXlsx", "Excel文件(.xlsx) (*.xlsx)") \
  X(PhoneBookFilterCsv, "PhoneBook.FilterCsv", "Excel文件(.csv) (*.csv)") \
  X(PhoneBookImporting, "PhoneBook.Importing", "正在导入...") \
  X(PhoneBookImported, "PhoneBook.Imported", "操作完成! 共导入 %d 条记录!") \
  X(PhoneBookImportFail, "PhoneBook.ImportFail", "无法导入该文件: %s") \
  X(PhoneBookConnectFail, "PhoneBook.ConnectFail", "连接数据库失败!") \
  X(PhoneBookNewContact, "PhoneBook.NewContact", "新建联系人") \
  X(PhoneBookEditContact, "PhoneBook.EditContact", "编辑联系人") \
  X(PhoneBookNameEmpty, "PhoneBook.NameEmpty", "联系人姓名不能为空!") \
  X(PhoneBookNumbersEmpty, "PhoneBook.NumbersEmpty", "电话号码不能全为空!") \
  X(LogDeleteRecordsFail, "Log.DeleteRecordsFail", "有 %d 条记录删除失败，这些记录和它们的录音文件都已保留!") \
  X(LogLockRecordsFail, "Log.LockRecordsFail", "有 %d 条记录的锁定标志修改失败!") \
  X(LogSaveNoteFail, "Log.SaveNoteFail", "备注保存失败!") \
  X(LogExportRecordsFail, "Log.ExportRecordsFail", "导出记录到 '%s' 失败!") \
  X(LogExportCancelled, "Log.ExportCancelled", "导出已取消, 文件 '%s' 未被改动!") \
  X(LogComposeMailFail, "Log.ComposeMailFail", "无法打开邮件程序: %s") \
  X(CaptionSortByColumn, "Caption.SortByColumn", "按标题'%s'排序(&S)") \
  X(LogBackupFail, "Log.BackupFail", "备份失败: 呼叫记录数据库无法读写! 共备份了 %d 个录音文件和记录") \
  X(LogImportFileDamaged, "Log.ImportFileDamaged", "文件 '%s' 不是有效的呼叫记录文件或已损坏, 没有导入任何记录!") \
  X(LogImportRecordsFail, "Log.ImportRecordsFail", "导入失败: 呼叫记录数据库无法写入! 共导入 %d 条呼叫记录")
// clang-format on
