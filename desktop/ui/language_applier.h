#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kelvane::core {
class TLanguageFile;
}

namespace kelvane::desktop {

// Language files name a window's section by the window's object name
// (TMainForm, TConfForm, ...) and its components by their object names.
// Property names of the files map onto Qt properties:
//   Caption  text (buttons, labels, actions), title (menus, group boxes),
//            else the window title
//   Hint     toolTip
//   Items    the items of a combo box or list widget
//   Lines    the text of a plain or rich text edit, one line per item
// Any other name is the Qt property of the same name with a lower-case
// first letter (Visible -> visible); booleans are True or False.
// String lists are written as the language file joins them.

// The components of `form` in creation order: its named descendants, not
// looking into other windows' dialogs or into pages with a section of their own.
std::vector<QObject*> FormComponents(QWidget* form);

// Sets a property from its text; false when the component has no such property.
bool SetProp(QObject* component, std::string_view prop, std::string_view value);
// The property as text; empty when the component has no such property.
std::optional<std::string> GetProp(QObject* component, std::string_view prop);

// Applies the form's section in file order. A line naming a component the
// form lacks ends the translation; an empty value leaves the property.
void TranslateForm(QWidget* form, const core::TLanguageFile& language);

// Writes the form's template section for one property kind into `file`.
bool ExportForm(QWidget* form, std::string_view prop, const std::filesystem::path& file);

// Marks a widget whose components belong to its own language section.
void SetOwnLanguageSection(QWidget* widget);

}  // namespace kelvane::desktop
