/*
 * Reads language files and writes template sections in the same "component.property" form.
 * SetFileName must succeed before GetText or FormSection return anything; it also caches the
 * [menus] and [common] lines, while form sections are read from the ini object on request.
 * JoinStringList and SplitStringList convert a list to and from one value, and StoredValue adds
 * the outer quotes that keep such a value intact through the ini reader.
 */
#include "core/config/language_file.h"

#include <system_error>

#include "core/config/time_texts.h"
#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

std::vector<std::pair<std::string, std::string>> SectionLines(const platform::IniFile& ini,
                                                              std::string_view section) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& key : ini.keys(section))
    lines.emplace_back(key, ini.read_string(section, key));
  return lines;
}

bool NeedsQuotes(std::string_view line) {
  if (line.empty()) return false;
  for (char c : line) {
    // Bytes of UTF-8 text are 0x80 and up; as signed chars they would be negative and count as
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '|' || c == '"' || u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// The ini reader trims values and drops one pair of surrounding quotes: a
// value that would lose either is written inside one more pair.
std::string StoredValue(const std::string& value) {
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  const bool padded = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  // A value "a b" that already carries its quotes is stored as ""a b"", and the reader hands back
  // "a b" with one pair.
  return quoted || padded ? '"' + value + '"' : value;
}

}  // namespace

// Defined here because the header only declares IniFile, and unique_ptr needs the full type to
// delete it.
TLanguageFile::TLanguageFile() = default;
TLanguageFile::~TLanguageFile() = default;

bool TLanguageFile::SetFileName(const std::filesystem::path& file) {
  // Naming the loaded file again does not reread it, so later changes on disk go unnoticed.
  if (ini_ && file == file_name_) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  // The new file is opened aside and replaces the members only once it proves to exist; a failed
  // switch keeps the old texts in use.
  auto ini = std::make_unique<platform::IniFile>(file);
  if (!ini->exists()) return false;
  ini_ = std::move(ini);
  file_name_ = file;
  menus_ = SectionLines(*ini_, "menus");
  common_ = SectionLines(*ini_, "common");
  return true;
}

std::string TLanguageFile::GetText(std::string_view key) const {
  if (!ini_) return {};
  return ini_->read_string("common", key);
}

std::vector<FormLine> TLanguageFile::FormSection(std::string_view class_name) const {
  std::vector<FormLine> lines;
  if (!ini_) return lines;
  for (auto& [name, value] : SectionLines(*ini_, class_name)) {
    // Only the first dot splits: "Memo.Lines.Text" gives "Memo" and "Lines.Text", ".Caption" gives
    // the form itself, and a name without a dot leaves the property empty.
    const std::size_t dot = name.find('.');
    FormLine line;
    if (dot == std::string::npos) {
      line.component = std::string(TrimText(name));
    } else {
      line.component = std::string(TrimText(std::string_view(name).substr(0, dot)));
      line.property = std::string(TrimText(std::string_view(name).substr(dot + 1)));
    }
    line.value = std::move(value);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The lines a, b c and an empty one become a|"b c"| where the trailing separator stands for the
// empty last line.
std::string JoinStringList(const std::vector<std::string>& lines) {
  // One empty line must not read back as no lines at all.
  if (lines.size() == 1 && lines[0].empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '|';
    const std::string& line = lines[i];
    if (!NeedsQuotes(line)) {
      out += line;
      continue;
    }
    out += '"';
    for (char c : line) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

// An empty value gives no lines. Each separator ends exactly one line, so two blanks in a row, as
// in "a  b", give an empty line between a and b.
std::vector<std::string> SplitStringList(std::string_view value) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  const std::size_t n = value.size();
  while (i < n) {
    std::string line;
    if (value[i] == '"') {
      ++i;
      // Inside quotes, separators are plain text and a doubled quote is one quote; without a
      // closing quote the line runs to the end of the value.
      while (i < n) {
        if (value[i] == '"') {
          if (i + 1 < n && value[i + 1] == '"') {
            line += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        line += value[i++];
      }
      // Anything up to the next separator belongs to the same line.
      while (i < n && value[i] != '|' && value[i] != ' ')
        line += value[i++];
    } else {
      while (i < n && value[i] != '|' && value[i] != ' ')
        line += value[i++];
    }
    lines.push_back(std::move(line));
    if (i < n) {
      ++i;  // the separator
      // A separator at the very end is followed by one more, empty line, which the loop would not
      // reach.
      if (i == n) lines.emplace_back();
    }
  }
  return lines;
}

bool ExportForm(const std::filesystem::path& file, std::string_view class_name,
                std::string_view prop, const std::optional<std::string>& form_value,
                const std::vector<ExportValue>& components) {
  std::vector<platform::IniFile::Entry> entries;
  const std::string section(class_name);
  if (form_value)
    entries.push_back({section, std::string(".").append(prop), StoredValue(*form_value)});
  for (const ExportValue& c : components) {
    // Empty component values are skipped, whereas an empty form value is still written as long as
    // it is present.
    if (c.value.empty()) continue;
    entries.push_back({section, c.component + "." + std::string(prop), StoredValue(c.value)});
  }
  // With nothing to write, the file is not opened and the export counts as done.
  if (entries.empty()) return true;
  platform::IniFile ini(file);
  return !ini.write_many(entries);
}

}  // namespace kelvane::core
