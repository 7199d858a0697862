/*
 * Builds, loads, saves and translates the column layouts of the call list and the monitor list.
 * Two constant tables describe the columns, and the templates Defaults, Load, Save and ApplyTexts
 * do the work for both sizes, with thin public functions choosing table and ini section. Load
 * starts from the built-in set and overlays the stored ids and widths. Texts are a separate step:
 * a loaded set carries the built-in names until ApplyColumnTexts is called on it.
 */
#include "core/config/column_sets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/config/message_texts.h"
#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

struct ColumnDef {
  std::string_view name;
  int width;
  TextId text;
  bool blank_header;  // the header stays empty until a language names it
  bool keep_caption;  // the language sets only the header
};

// A row's position is the column's Id, and that number is what the ini file stores. Reordering or
// inserting rows would make saved layouts point at other columns, and the rows must also stay in
// step with what the header documents as Id order.
constexpr std::array<ColumnDef, 16> kCallColumns{{
    {call_column::kDirection, 60, TextId::ColDirection, true, true},
    {call_column::kChannel, 50, TextId::ColChannel, false, false},
    {call_column::kLineName, 80, TextId::ColLineDescription, false, false},
    {call_column::kAgentName, 80, TextId::ColAgentName, false, false},
    {call_column::kDate, 70, TextId::ColDate, false, false},
    {call_column::kTime, 70, TextId::ColTime, false, false},
    {call_column::kCallerID, 80, TextId::ColCallerID, false, false},
    {call_column::kDtmf, 80, TextId::ColDialed, false, false},
    {call_column::kDuration, 80, TextId::ColDuration, false, false},
    {call_column::kNote, 80, TextId::ColNote, false, false},
    {call_column::kAgentID, 70, TextId::ColAgentID, false, false},
    {call_column::kCallerName, 80, TextId::ColCallerName, false, false},
    {call_column::kSessionID, 150, TextId::ColCallSessionID, false, false},
    {call_column::kLockFlag, 30, TextId::ColLockFlag, true, true},
    {call_column::kBackupFlag, 30, TextId::ColBackupFlag, true, true},
    {call_column::kRings, 80, TextId::ColRings, false, false},
}};

constexpr std::array<ColumnDef, 12> kMonColumns{{
    {mon_column::kChannel, 56, TextId::MonChannel, false, false},
    {mon_column::kLineName, 100, TextId::MonLineName, false, false},
    {mon_column::kAgentID, 60, TextId::MonAgentID, false, false},
    {mon_column::kAgentName, 80, TextId::MonAgentName, false, false},
    {mon_column::kRings, 40, TextId::MonRings, false, false},
    {mon_column::kCallerID, 80, TextId::MonCallerID, false, false},
    {mon_column::kDtmf, 60, TextId::MonDialed, false, false},
    {mon_column::kLength, 70, TextId::MonLength, false, false},
    {mon_column::kRecState, 70, TextId::MonRecState, false, false},
    {mon_column::kStartMode, 80, TextId::MonStartMode, false, false},
    {mon_column::kDeviceIP, 90, TextId::MonDeviceIP, false, false},
    {mon_column::kNote, 120, TextId::MonNote, false, false},
}};

// Counts rows from the top of the table, so the call list shows kDirection to kNote by default;
// moving a row across this border changes the built-in layout.
constexpr int kCallDefaultShown = 10;
constexpr int kMonDefaultShown = 12;

template <std::size_t N>
ColumnSet<N> Defaults(const std::array<ColumnDef, N>& defs, int default_shown) {
  ColumnSet<N> set;
  for (std::size_t i = 0; i < N; ++i) {
    const ColumnDef& d = defs[i];
    AColumnInfo& c = set.Defined[i];
    c.Name = std::string(d.name);
    c.Header = d.blank_header ? std::string() : c.Name;
    c.Id = static_cast<std::int32_t>(i);
    c.Width = d.width;
    c.Caption = c.Name;
  }
  // All N entries are copied, not just the shown ones, so entries past ShownCount hold valid ids
  // too. ApplyTexts depends on that.
  set.Shown = set.Defined;
  set.ShownCount = default_shown;
  return set;
}

std::string ColumnKey(int n, std::string_view suffix = {}) {
  std::string key = "Column" + std::to_string(n);
  key += suffix;
  return key;
}

template <std::size_t N>
ColumnSet<N> Load(const platform::IniFile& ini, std::string_view section,
                  const std::array<ColumnDef, N>& defs, int default_shown) {
  ColumnSet<N> set = Defaults(defs, default_shown);
  // With the fallback of -1 the loop does not run and the built-in layout stays. The cap keeps an
  // oversized count from reading more than N entries.
  const int total = std::min(ini.read_int_strict(section, "TotalColumnsNum", -1), int{N});
  int taken = 0;
  for (int n = 1; n <= total; ++n) {
    const int id = ini.read_int_strict(section, ColumnKey(n), -1);
    if (id < 0 || id >= int{N}) continue;
    // Only the entries placed so far are searched. The rest of `Shown` still holds the built-in
    // columns, and searching those would reject valid ids as repeats.
    const auto shown_so_far = std::span(set.Shown).first(static_cast<std::size_t>(taken));
    if (std::any_of(shown_so_far.begin(), shown_so_far.end(),
                    [id](const AColumnInfo& c) { return c.Id == id; }))
      continue;
    AColumnInfo entry = set.Defined[static_cast<std::size_t>(id)];
    entry.Width = ini.read_int_strict(section, ColumnKey(n, "Width"), entry.Width);
    // Accepted ids are packed to the front without gaps. Stored call ids 5, 2, 5, 20 give columns
    // 5 and 2 with `taken` at 2; the repeat and the id beyond 15 use up no place. As ids are
    // distinct, `taken` cannot exceed N.
    set.Shown[static_cast<std::size_t>(taken++)] = std::move(entry);
  }
  // A layout that names no usable column falls back to the default count.
  if (taken > 0) set.ShownCount = taken;
  return set;
}

template <std::size_t N>
std::error_code Save(platform::IniFile& ini, std::string_view section, const ColumnSet<N>& set) {
  std::vector<platform::IniFile::Entry> entries;
  const std::string sec(section);
  entries.push_back({sec, "TotalColumnsNum", std::to_string(set.ShownCount)});
  int n = 1;
  // Keys are numbered from 1 in display order, which is how Load restores the order; only the id
  // and width are stored, never a text.
  for (const AColumnInfo& c : set.ShownColumns()) {
    entries.push_back({sec, ColumnKey(n), std::to_string(c.Id)});
    entries.push_back({sec, ColumnKey(n, "Width"), std::to_string(c.Width)});
    ++n;
  }
  return ini.write_many(entries);
}

template <std::size_t N>
void ApplyTexts(ColumnSet<N>& set, const std::array<ColumnDef, N>& defs,
                const MessageTexts& texts) {
  for (std::size_t i = 0; i < N; ++i) {
    AColumnInfo& c = set.Defined[i];
    // This also fills the headers that Defaults left blank. Columns with `keep_caption` go on
    // showing their built-in name as caption, while the others get the same text for both.
    c.Header = texts[defs[i].text];
    if (!defs[i].keep_caption) c.Caption = c.Header;
  }
  // Shown entries are copies, so new texts must be carried over to them. The loop covers the whole
  // array and uses each Id as an index unchecked, so entries past ShownCount need an Id within the
  // set as well.
  for (AColumnInfo& shown : set.Shown) {
    const AColumnInfo& defined = set.Defined[static_cast<std::size_t>(shown.Id)];
    shown.Header = defined.Header;
    shown.Caption = defined.Caption;
  }
}

}  // namespace

std::string_view CallColumnName(int id) {
  if (id < 0 || id >= static_cast<int>(kCallColumns.size())) return {};
  return kCallColumns[static_cast<std::size_t>(id)].name;
}

AProgramColumnsInfo DefaultCallColumns() {
  return Defaults(kCallColumns, kCallDefaultShown);
}

AMonColumnsInfo DefaultMonColumns() {
  return Defaults(kMonColumns, kMonDefaultShown);
}

AProgramColumnsInfo LoadCallColumns(const platform::IniFile& ini) {
  return Load(ini, kCallColumnsSection, kCallColumns, kCallDefaultShown);
}

AMonColumnsInfo LoadMonColumns(const platform::IniFile& ini) {
  return Load(ini, kMonColumnsSection, kMonColumns, kMonDefaultShown);
}

std::error_code SaveCallColumns(platform::IniFile& ini, const AProgramColumnsInfo& set) {
  return Save(ini, kCallColumnsSection, set);
}

std::error_code SaveMonColumns(platform::IniFile& ini, const AMonColumnsInfo& set) {
  return Save(ini, kMonColumnsSection, set);
}

void ApplyColumnTexts(AProgramColumnsInfo& set, const MessageTexts& texts) {
  ApplyTexts(set, kCallColumns, texts);
}

void ApplyColumnTexts(AMonColumnsInfo& set, const MessageTexts& texts) {
  ApplyTexts(set, kMonColumns, texts);
}

bool IsMonColumnShown(const AMonColumnsInfo& set, std::string_view name) {
  const auto shown = set.ShownColumns();
  // Compares the built-in Name, not the Header, so the answer stays the same after
  // ApplyColumnTexts has changed the language.
  return std::any_of(shown.begin(), shown.end(),
                     [name](const AColumnInfo& c) { return c.Name == name; });
}

}  // namespace kelvane::core
