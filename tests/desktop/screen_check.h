#pragma once

// What an operator sees of a window, checked as an operator would look at
// it: a text wider than the widget, header section or list cell that shows
// it, a window that does not fit the screen, a Chinese character where
// another language was chosen; and a picture of the window.
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class QObject;

namespace kelvane::desktop::testing {

// Widgets whose texts the checks leave out (such as the language names,
// which each language writes in its own script).
using SkipTexts = std::function<bool(const QObject&)>;

// Every visible text of `root` and its visible descendants that its widget,
// header section, list cell or chart label cuts, as "<object path>: <text>".
std::vector<std::string> CutTexts(QWidget& root);

// Every visible text, tool tip, list item, header, chart text and menu item
// under `root` (menus whether open or not) that holds a CJK character.
std::vector<std::string> CjkTexts(QWidget& root, const SkipTexts& skip = {});

// Whether `text` holds a CJK ideograph, kana, hangul or CJK punctuation.
bool HasCjk(const QString& text);

// What keeps the top-level `window` from fitting the available screen: its
// size or its minimum size plus a title bar and a desktop panel.
std::vector<std::string> OutOfScreen(QWidget& window);

// The faults one per line, for a test's failure message.
std::string Listed(const std::vector<std::string>& faults);

// Saves the picture of `widget` as <screenshot folder>/<screen>/<language>/<name>.png.
QString SavePicture(QWidget& widget, const QString& language, const QString& name);

}  // namespace kelvane::desktop::testing
