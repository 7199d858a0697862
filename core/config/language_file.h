#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::platform {
class IniFile;
}

namespace kelvane::core {

// One "Comp.Prop=value" line of a form's section. An empty component names
// the form itself.
struct FormLine {
  std::string component;
  std::string property;
  std::string value;
};

// A language file: [common] named texts, [menus] lines, and one section per
// form class that the desktop applies to its windows.
class TLanguageFile {
 public:
  TLanguageFile();
  ~TLanguageFile();

  // Loads `file` when it differs from the current name and exists; otherwise
  // nothing changes and false is returned.
  bool SetFileName(const std::filesystem::path& file);
  const std::filesystem::path& FileName() const { return file_name_; }
  bool IsLoaded() const { return ini_ != nullptr; }

  // The [common] text of `key` (compared without case); '' when missing.
  std::string GetText(std::string_view key) const;

  // The [common] and [menus] lines as key and value, in file order.
  const std::vector<std::pair<std::string, std::string>>& CommonLines() const { return common_; }
  const std::vector<std::pair<std::string, std::string>>& MenusLines() const { return menus_; }

  // The lines of the section of a form class, in file order. The desktop
  // applies them in order and stops at the first component the form lacks;
  // an empty value leaves the property unchanged.
  std::vector<FormLine> FormSection(std::string_view class_name) const;

 private:
  std::filesystem::path file_name_;
  std::unique_ptr<platform::IniFile> ini_;
  std::vector<std::pair<std::string, std::string>> common_;
  std::vector<std::pair<std::string, std::string>> menus_;
};

// A string-list property as one value: lines joined by "|"; a line holding a
// blank, "|", a double quote or a control character is quoted, with inner
// quotes doubled.
std::string JoinStringList(const std::vector<std::string>& lines);
// The reverse; an unquoted blank also separates lines.
std::vector<std::string> SplitStringList(std::string_view value);

// One key of a template section: the component's name ("" for the form) and
// the property's value as text.
struct ExportValue {
  std::string component;
  std::string value;
};

// Writes the template section `class_name` into `file`: the key "." + prop
// for the form's own value, then component + "." + prop for each non-empty
// component value in the given order. Existing keys are overwritten, other
// lines kept. False when the file cannot be written.
bool ExportForm(const std::filesystem::path& file, std::string_view class_name,
                std::string_view prop, const std::optional<std::string>& form_value,
                const std::vector<ExportValue>& components);

}  // namespace kelvane::core
