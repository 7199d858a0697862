/*
 * Moves texts between language files and the widgets of a form, in both directions. FormComponents
 * lists the named objects that belong to the form; TranslateForm finds each line's target in that
 * list and hands the value to SetProp, while ExportForm asks GetProp for the same objects and
 * writes what is not empty. SetProp and GetProp treat Caption, Hint, Items and Lines as special
 * names, compared without regard to case, and look up other names among the Qt properties. A name
 * handled in one of the two needs its counterpart in the other, or exported texts cannot be
 * applied again.
 */
#include "language_applier.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <charconv>

#include "core/config/language_file.h"
#include "fit_to_texts.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

// A dynamic property: setProperty adds it to the marked widget, and on an object without it
// property() gives an invalid value, which toBool reads as false.
constexpr const char* kOwnSection = "kelvaneOwnLanguageSection";

// Sizes are compared first, because std::equal with three iterators would read past the end of a
// shorter b. The casts keep tolower defined for bytes above 127 where char is signed.
bool Is(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

QStringList ToQStringList(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines)
    list << ToQString(line);
  return list;
}

std::vector<std::string> ToLines(const QStringList& list) {
  std::vector<std::string> lines;
  for (const QString& line : list)
    lines.push_back(ToUtf8(line));
  return lines;
}

// The Qt property that "Caption" stands for on this component.
const char* CaptionProperty(QObject* component) {
  if (qobject_cast<QMenu*>(component) || qobject_cast<QGroupBox*>(component)) return "title";
  if (component->metaObject()->indexOfProperty("text") >= 0 &&
      !qobject_cast<QTextEdit*>(component) && !qobject_cast<QPlainTextEdit*>(component))
    return "text";
  // A widget without a text property, such as a combo box, falls back to its window title; a plain
  // object such as a timer has neither and gives null.
  if (qobject_cast<QWidget*>(component)) return "windowTitle";
  return nullptr;
}

std::string ToolTipOf(QObject* component) {
  // An action without a tool tip of its own reports its text.
  if (auto* action = qobject_cast<QAction*>(component)) {
    QString plain = action->text();
    plain.remove(QLatin1Char('&'));
    // An action "&Open" whose tool tip is "Open" counts as having no hint, so an export does not
    // list it.
    if (action->toolTip() == plain) return {};
    return ToUtf8(action->toolTip());
  }
  return ToUtf8(component->property("toolTip").toString());
}

QByteArray QtName(std::string_view prop) {
  QByteArray name(prop.data(), static_cast<qsizetype>(prop.size()));
  if (!name.isEmpty())
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

bool SetGeneric(QObject* component, std::string_view prop, std::string_view value) {
  const QByteArray name = QtName(prop);
  const int index = component->metaObject()->indexOfProperty(name.constData());
  if (index < 0) return false;
  const QMetaProperty meta = component->metaObject()->property(index);
  if (!meta.isWritable()) return false;
  QVariant v;
  // The declared type of the property decides how the value is read, and a type without a case
  // here is refused.
  switch (meta.typeId()) {
    case QMetaType::Bool:
      if (Is(value, "True"))
        v = true;
      else if (Is(value, "False"))
        v = false;
      else
        return false;
      break;
    case QMetaType::Int: {
      int n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole text must be the number: "12px" stops at the p and is refused, as is a value too
      // large for int.
      if (ec != std::errc() || end != value.data() + value.size()) return false;
      v = n;
      break;
    }
    case QMetaType::QString:
      v = ToQString(value);
      break;
    default:
      return false;
  }
  return meta.write(component, v);
}

}  // namespace

void SetOwnLanguageSection(QWidget* widget) {
  widget->setProperty(kOwnSection, true);
}

std::vector<QObject*> FormComponents(QWidget* form) {
  std::vector<QObject*> out;
  std::vector<QObject*> stack;
  const auto push_children = [&stack](QObject* parent) {
    const QObjectList& children = parent->children();
    // Pushed in reverse, so that the first child is popped first and its descendants come before
    // its next sibling. With children A and B, and A1 below A, the stack holds B, A; A is popped,
    // A1 is pushed and popped, then B, which gives A, A1, B.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back(*it);
  };
  push_children(form);
  while (!stack.empty()) {
    QObject* object = stack.back();
    stack.pop_back();
    // Skips the object and everything below it. The form itself is not tested, so a marked page
    // can still be passed as the form for its own section.
    if (qobject_cast<QDialog*>(object) || object->property(kOwnSection).toBool()) continue;
    const QString name = object->objectName();
    // An unnamed or qt_ object is left out, but its children are still searched.
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) out.push_back(object);
    push_children(object);
  }
  return out;
}

bool SetProp(QObject* component, std::string_view prop, std::string_view value) {
  const QString text = ToQString(value);
  if (Is(prop, "Caption")) {
    const char* name = CaptionProperty(component);
    if (name == nullptr) return false;
    component->setProperty(name, text);
    return true;
  }
  if (Is(prop, "Hint")) {
    if (component->metaObject()->indexOfProperty("toolTip") < 0) return false;
    component->setProperty("toolTip", text);
    return true;
  }
  if (Is(prop, "Items")) {
    const QStringList items = ToQStringList(core::SplitStringList(value));
    if (auto* combo = qobject_cast<QComboBox*>(component)) {
      // Clearing drops the selection, so the index is kept and set again if the new list reaches
      // that far: index 2 is restored with three items, not with two. Signals are not blocked, so
      // slots on currentIndexChanged run during the change.
      const int selected = combo->currentIndex();
      combo->clear();
      combo->addItems(items);
      // The combo takes the width of its items in every language.
      FitComboToItems(*combo);
      if (selected < combo->count()) combo->setCurrentIndex(selected);
      return true;
    }
    if (auto* list = qobject_cast<QListWidget*>(component)) {
      list->clear();
      list->addItems(items);
      return true;
    }
    return false;
  }
  if (Is(prop, "Lines")) {
    const QString joined = ToQStringList(core::SplitStringList(value)).join(QLatin1Char('\n'));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(component)) {
      plain->setPlainText(joined);
      return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(component)) {
      rich->setPlainText(joined);
      return true;
    }
    return false;
  }
  return SetGeneric(component, prop, value);
}

std::optional<std::string> GetProp(QObject* component, std::string_view prop) {
  if (Is(prop, "Caption")) {
    const char* name = CaptionProperty(component);
    if (name == nullptr) return std::nullopt;
    return ToUtf8(component->property(name).toString());
  }
  if (Is(prop, "Hint")) {
    if (component->metaObject()->indexOfProperty("toolTip") < 0) return std::nullopt;
    return ToolTipOf(component);
  }
  if (Is(prop, "Items")) {
    QStringList items;
    if (auto* combo = qobject_cast<QComboBox*>(component)) {
      for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    } else if (auto* list = qobject_cast<QListWidget*>(component)) {
      for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    } else {
      return std::nullopt;
    }
    // No items gives an empty string, not nullopt: the component has the property but nothing in
    // it. ExportForm leaves out both cases.
    return items.isEmpty() ? std::string() : core::JoinStringList(ToLines(items));
  }
  if (Is(prop, "Lines")) {
    QString text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(component))
      text = plain->toPlainText();
    else if (auto* rich = qobject_cast<QTextEdit*>(component))
      text = rich->toPlainText();
    else
      return std::nullopt;
    return text.isEmpty() ? std::string()
                          : core::JoinStringList(ToLines(text.split(QLatin1Char('\n'))));
  }
  const QByteArray name = QtName(prop);
  if (component->metaObject()->indexOfProperty(name.constData()) < 0) return std::nullopt;
  const QVariant v = component->property(name.constData());
  // The same spelling that SetGeneric reads. Reading is wider than writing, though: windowOpacity,
  // a double, comes out as text below, but SetGeneric refuses it.
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? "True" : "False";
  return ToUtf8(v.toString());
}

void TranslateForm(QWidget* form, const core::TLanguageFile& language) {
  if (!language.IsLoaded()) return;
  const std::vector<QObject*> components = FormComponents(form);
  for (const core::FormLine& line : language.FormSection(ToUtf8(form->objectName()))) {
    QObject* target = form;
    if (!line.component.empty()) {
      const QString name = ToQString(line.component);
      // With two components of one name, the first in FormComponents order is taken.
      const auto it = std::find_if(components.begin(), components.end(),
                                   [&name](QObject* c) { return c->objectName() == name; });
      if (it == components.end()) return;
      target = *it;
    }
    // The result is ignored, so a property the component lacks or refuses is passed over and the
    // next lines still apply.
    if (!line.value.empty()) SetProp(target, line.property, line.value);
  }
}

bool ExportForm(QWidget* form, std::string_view prop, const std::filesystem::path& file) {
  std::optional<std::string> own = GetProp(form, prop);
  if (own && own->empty()) own.reset();
  std::vector<core::ExportValue> values;
  for (QObject* component : FormComponents(form)) {
    const auto value = GetProp(component, prop);
    if (value && !value->empty()) values.push_back({ToUtf8(component->objectName()), *value});
  }
  return core::ExportForm(file, ToUtf8(form->objectName()), prop, own, values);
}

}  // namespace kelvane::desktop
