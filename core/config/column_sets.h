#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvane::platform {
class IniFile;
}

namespace kelvane::core {

struct MessageTexts;

// One list column. Name is the built-in key that every rule matches; it never
// changes with the language.
struct AColumnInfo {
  std::string Name;
  std::string Header;
  std::int32_t Id = 0;  // index in the defined set
  std::int32_t Width = 0;
  std::string Caption;

  bool operator==(const AColumnInfo&) const = default;
};

// A list's column set: every defined column (index = Id) and the shown ones
// in display order.
template <std::size_t N>
struct ColumnSet {
  static constexpr std::size_t kSize = N;
  std::array<AColumnInfo, N> Defined;
  std::array<AColumnInfo, N> Shown;
  std::int32_t ShownCount = 0;

  std::span<const AColumnInfo> ShownColumns() const {
    const auto count = static_cast<std::size_t>(ShownCount < 0 ? 0 : ShownCount);
    return std::span<const AColumnInfo>(Shown).first(count < N ? count : N);
  }
  bool operator==(const ColumnSet&) const = default;
};

using AProgramColumnsInfo = ColumnSet<16>;  // the call list (CallColumnSet)
using AMonColumnsInfo = ColumnSet<12>;      // the monitor list (MonColumnSet)

// Built-in names of the call-list columns (Id order), and of the four
// score and ring-time columns that have cell rules but are not defined.
namespace call_column {
inline constexpr std::string_view kDirection = "方向";
inline constexpr std::string_view kChannel = "通道";
inline constexpr std::string_view kLineName = "线路名称";
inline constexpr std::string_view kAgentName = "坐席名称";
inline constexpr std::string_view kDate = "日期";
inline constexpr std::string_view kTime = "时间";
inline constexpr std::string_view kCallerID = "主叫";
inline constexpr std::string_view kDtmf = "按键码";
inline constexpr std::string_view kDuration = "持续时间";
inline constexpr std::string_view kNote = "备注";
inline constexpr std::string_view kAgentID = "坐席工号";
inline constexpr std::string_view kCallerName = "主叫名称";
inline constexpr std::string_view kSessionID = "呼叫序号";
inline constexpr std::string_view kLockFlag = "锁定标志";
inline constexpr std::string_view kBackupFlag = "备份标志";
inline constexpr std::string_view kRings = "振铃次数";
inline constexpr std::string_view kRingSecs = "振铃秒数";
inline constexpr std::string_view kScore = "得分";
inline constexpr std::string_view kMaxScore = "满分";
inline constexpr std::string_view kGrade = "得分率";
}  // namespace call_column

// Built-in names of the monitor-list columns (Id order).
namespace mon_column {
inline constexpr std::string_view kChannel = "通道";
inline constexpr std::string_view kLineName = "线路名称";
inline constexpr std::string_view kAgentID = "座席工号";
inline constexpr std::string_view kAgentName = "座席名称";
inline constexpr std::string_view kRings = "振铃";
inline constexpr std::string_view kCallerID = "主叫";
inline constexpr std::string_view kDtmf = "按键码";
inline constexpr std::string_view kLength = "通话时长";
inline constexpr std::string_view kRecState = "录音状态";
inline constexpr std::string_view kStartMode = "启动方式";
inline constexpr std::string_view kDeviceIP = "设备IP";
inline constexpr std::string_view kNote = "备注";
}  // namespace mon_column

// system.ini sections of the two layouts.
inline constexpr std::string_view kCallColumnsSection = "CallColumnsInfo";
inline constexpr std::string_view kMonColumnsSection = "MonColumnsInfo";

// The built-in name of defined call column `id`; '' outside 0..15.
std::string_view CallColumnName(int id);

// The built-in sets: every column defined, the first 10 call columns or all
// 12 monitor columns shown.
AProgramColumnsInfo DefaultCallColumns();
AMonColumnsInfo DefaultMonColumns();

// The built-in set with the stored layout of `ini` applied: TotalColumnsNum
// (capped at the set's size) entries Column<n> / Column<n>Width; ids out of
// range or already taken are skipped; none taken gives the default count.
AProgramColumnsInfo LoadCallColumns(const platform::IniFile& ini);
AMonColumnsInfo LoadMonColumns(const platform::IniFile& ini);

// Writes TotalColumnsNum and the shown ids and widths in one rewrite; keys of
// an earlier, longer layout stay in the file (the loaders ignore them).
std::error_code SaveCallColumns(platform::IniFile& ini, const AProgramColumnsInfo& set);
std::error_code SaveMonColumns(platform::IniFile& ini, const AMonColumnsInfo& set);

// Headers and captions from the loaded language: the call list keeps the
// captions of its direction, lock and backup columns; shown entries take the
// texts of their defined column. Names, ids and widths never change.
void ApplyColumnTexts(AProgramColumnsInfo& set, const MessageTexts& texts);
void ApplyColumnTexts(AMonColumnsInfo& set, const MessageTexts& texts);

// Whether a column with exactly `name` is among the shown monitor columns.
bool IsMonColumnShown(const AMonColumnsInfo& set, std::string_view name);

}  // namespace kelvane::core
