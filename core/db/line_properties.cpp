/*
 * Moves line and board properties between ini files and the in-memory tables. The Load functions
 * first read a whole ALineProInfo or ABoardPro for each row and then move the results into the
 * table under its lock. Writing goes the other way: the helpers collect section, key and text in
 * one list, which write_many stores in a single call. Both directions spell out the section and
 * key names, so a change to one must be made on both sides.
 */
#include "core/db/line_properties.h"

#include <charconv>
#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

constexpr int kDefaultMaxRecSeconds = 3 * 3600;

// Seconds of an "hh:nn:ss" time of day; -1 when the text is not one.
int TimeOfDaySeconds(std::string_view text) {
  // Takes one field per round off the front of the text: "01:30:05" gives 1, 30 and 5, thus 3600 +
  // 1800 + 5 = 5405. Single digits pass as well, so "1:2:3" is 3723.
  int parts[3] = {0, 0, 0};
  const int limits[3] = {23, 59, 59};
  for (int i = 0; i < 3; ++i) {
    // The last field runs to the end of the text, so a third colon ends up inside it and fails the
    // checks below.
    const std::size_t colon = i < 2 ? text.find(':') : text.size();
    if (colon == std::string_view::npos) return -1;
    const std::string_view part = text.substr(0, colon);
    if (part.empty() || part.size() > 2) return -1;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    // from_chars stops without an error at the first character it cannot use, so the end is
    // compared too; otherwise "5x" would count as 5. The limits refuse "24:00:00".
    if (ec != std::errc() || end != part.data() + part.size() || parts[i] > limits[i]) return -1;
    text.remove_prefix(i < 2 ? colon + 1 : colon);
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

void ReadTimeSections(const platform::IniFile& ini, const std::string& section,
                      std::array<ATimeSection, 3>& sections) {
  for (int i = 0; i < 3; ++i) {
    const std::string n = "TimeSec" + std::to_string(i + 1);
    sections[i].Enable = ini.read_bool(section, n + "Enable", false);
    sections[i].From = ini.read_string(section, n + "From", "00:00:00");
    sections[i].To = ini.read_string(section, n + "To", "00:00:00");
  }
}

using Entries = std::vector<platform::IniFile::Entry>;

// The reader drops one pair of surrounding quotes; a value that has them
// gets another pair so that it reads back unchanged.
std::string Stored(std::string_view value) {
  // For 'abc' the stored text is "'abc'", and the reader takes off just the outer pair. The size
  // test keeps a lone quote character from being taken for a pair with itself.
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  return quoted ? std::string("\"").append(value).append("\"") : std::string(value);
}

void AddText(Entries& entries, const std::string& section, std::string key,
             std::string_view value) {
  entries.push_back({section, std::move(key), Stored(value)});
}

void AddFlag(Entries& entries, const std::string& section, std::string key, bool value) {
  entries.push_back({section, std::move(key), value ? "1" : "0"});
}

void AddTimeSections(Entries& entries, const std::string& section, bool all_day,
                     const std::array<ATimeSection, 3>& sections) {
  // The three sections are stored even when all_day is set, so their times are not lost while it
  // is on.
  AddFlag(entries, section, "24hoursEnable", all_day);
  for (int i = 0; i < 3; ++i) {
    const std::string n = "TimeSec" + std::to_string(i + 1);
    AddFlag(entries, section, n + "Enable", sections[i].Enable);
    AddText(entries, section, n + "From", sections[i].From);
    AddText(entries, section, n + "To", sections[i].To);
  }
}

}  // namespace

ALineProInfo ReadLineProperties(const platform::IniFile& ini, int ch) {
  const std::string section = "Line" + std::to_string(ch + 1);
  ALineProInfo p;
  p.LineName = ini.read_string(section, "LineName");
  p.AgentID = ini.read_string(section, "AgentID");
  p.AgentName = ini.read_string(section, "AgentName");
  p.Comment = ini.read_string(section, "Comment");
  p.AuthCode = ini.read_string(section, "AuthCode");
  // When the key is absent the mode is -1, which matches none of the modes tested in
  // WriteLineProperties, so writing such a line back adds no mode-dependent keys.
  p.RecordStartMode = ini.read_int_strict(section, "RecordStartMode", -1);
  p.PolarityEnable = ini.read_bool(section, "PolarityEnable", false);
  p.RecStartKey = ini.read_string(section, "RecStartKey");
  p.RecStopKey = ini.read_string(section, "RecStopKey");
  p.WPRecStopKey = ini.read_string(section, "WPRecStopKey");
  p.CallerIDNotifyEnable = ini.read_bool(section, "CallerIDNotifyEnable", false);
  p.RecordEnable = ini.read_bool(section, "RecordEnable", true);
  p.AGCEnable = ini.read_bool(section, "AGCEnable", true);
  p.DtmfEnable = ini.read_bool(section, "DtmfEnable", true);
  p.MinRecfileLen = ini.read_string(section, "MinRecfileLen", "00:00:03");
  p.MaxRecfileLen = ini.read_string(section, "MaxRecfileLen", "03:00:00");
  p.AllDayEnable = ini.read_bool(section, "24hoursEnable", true);
  ReadTimeSections(ini, section, p.TimeSec);
  // -1 marks an unreadable limit and selects 10800 seconds; "00:00:00" is a valid text and gives
  // 0. MaxRecfileLen itself keeps the text as read.
  const int max_seconds = TimeOfDaySeconds(p.MaxRecfileLen);
  p.MaxRecSeconds = max_seconds >= 0 ? max_seconds : kDefaultMaxRecSeconds;
  return p;
}

ABoardPro ReadBoardProperties(const platform::IniFile& ini, int board) {
  const std::string section = "Board" + std::to_string(board + 1);
  ABoardPro p;
  p.AllDayEnable = ini.read_bool(section, "24hoursEnable", true);
  ReadTimeSections(ini, section, p.TimeSec);
  return p;
}

std::error_code WriteLineProperties(platform::IniFile& ini, int ch, const ALineProInfo& p) {
  const std::string section = "Line" + std::to_string(ch + 1);
  // MaxRecSeconds is not among the entries because reading derives it from MaxRecfileLen again.
  Entries e;
  AddText(e, section, "LineName", p.LineName);
  AddText(e, section, "AgentID", p.AgentID);
  AddText(e, section, "AgentName", p.AgentName);
  AddText(e, section, "Comment", p.Comment);
  AddText(e, section, "AuthCode", p.AuthCode);
  AddText(e, section, "RecordStartMode", std::to_string(p.RecordStartMode));
  if (p.RecordStartMode == start_mode::kVoltage)
    AddFlag(e, section, "PolarityEnable", p.PolarityEnable);
  if (p.RecordStartMode == start_mode::kKeys) {
    AddText(e, section, "RecStartKey", p.RecStartKey);
    AddText(e, section, "RecStopKey", p.RecStopKey);
  }
  if (p.RecordStartMode == start_mode::kVoiceRemote)
    AddText(e, section, "WPRecStopKey", p.WPRecStopKey);
  AddFlag(e, section, "CallerIDNotifyEnable", p.CallerIDNotifyEnable);
  AddFlag(e, section, "RecordEnable", p.RecordEnable);
  AddFlag(e, section, "AGCEnable", p.AGCEnable);
  AddFlag(e, section, "DtmfEnable", p.DtmfEnable);
  AddText(e, section, "MinRecfileLen", p.MinRecfileLen);
  AddText(e, section, "MaxRecfileLen", p.MaxRecfileLen);
  AddTimeSections(e, section, p.AllDayEnable, p.TimeSec);
  return ini.write_many(e);
}

std::error_code WriteLineSeats(platform::IniFile& ini, std::span<const ALineProInfo> lines) {
  Entries e;
  for (std::size_t ch = 0; ch < lines.size(); ++ch) {
    // The position in the span is the channel index, so the span has to start at channel 0:
    // lines[2] goes to Line3.
    const std::string section = "Line" + std::to_string(ch + 1);
    AddText(e, section, "LineName", lines[ch].LineName);
    AddText(e, section, "AgentID", lines[ch].AgentID);
    AddText(e, section, "AgentName", lines[ch].AgentName);
    AddText(e, section, "Comment", lines[ch].Comment);
  }
  return ini.write_many(e);
}

std::error_code WriteBoardProperties(platform::IniFile& ini, int board, const ABoardPro& p) {
  Entries e;
  AddTimeSections(e, "Board" + std::to_string(board + 1), p.AllDayEnable, p.TimeSec);
  return ini.write_many(e);
}

void LoadLineProperties(const std::filesystem::path& linepro_ini, ChannelTableData& table,
                        std::mutex& table_lock) {
  const platform::IniFile ini(linepro_ini);
  // The count is loaded once, so both loops use the same number even if ChannelCount changes
  // meanwhile, and the cap keeps the index below kMaxChannels.
  const int count = std::min(table.ChannelCount.load(), kMaxChannels);
  std::vector<ALineProInfo> lines;
  lines.reserve(count);
  for (int ch = 0; ch < count; ++ch)
    lines.push_back(ReadLineProperties(ini, ch));
  // All properties have been read by now, so users of the table wait only for the moves. Other
  // fields of each row stay as they are.
  std::lock_guard lock(table_lock);
  for (int ch = 0; ch < count; ++ch)
    table.rows[ch].LinePro = std::move(lines[ch]);
}

void LoadBoardProperties(const std::filesystem::path& devpro_ini, BoardTableData& table,
                         std::mutex& table_lock) {
  const platform::IniFile ini(devpro_ini);
  // As in LoadLineProperties, one count serves both loops and the reading ends before the lock is
  // taken.
  const int count = std::min(table.BoardCount.load(), kMaxBoards);
  std::vector<ABoardPro> boards;
  boards.reserve(count);
  for (int b = 0; b < count; ++b)
    boards.push_back(ReadBoardProperties(ini, b));
  std::lock_guard lock(table_lock);
  for (int b = 0; b < count; ++b)
    table.rows[b].BoardPro = std::move(boards[b]);
}

}  // namespace kelvane::core
