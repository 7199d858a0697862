/*
 * Compares the texts in a widget tree with the room their widgets give them, collects texts that
 * hold CJK characters, compares a window with its screen, and saves pictures. CutTexts and
 * CjkTexts both walk the list from ShownWidgets and pass each widget to the code for its kind,
 * which appends lines built by Fault to one vector. An empty vector means that nothing was found;
 * Listed turns a filled one into text for a failure message. The checks read sizes and texts as
 * they are at the moment of the call, so pending layout events have to be processed before them.
 */
#include "screen_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <algorithm>

#include "fit_to_texts.h"

namespace kelvane::desktop::testing {
namespace {

// A title bar and a desktop panel (a top bar or a task bar) take this much
// of the screen's height, in the desktop's own pixels.
constexpr int kTitleBarAndPanel = 72;
// Rows of a list whose cells are measured; those below scroll into view
// with the same widths.
constexpr int kMeasuredRows = 60;

// The object's window and its nearest two names: enough to find it.
QString PathOf(const QObject& object) {
  QStringList names;
  QString window;
  // Climbs from the object towards its window and prepends names, so the outer one comes first: an
  // "edit" inside "page" inside "tabs" of the window "main" gives "main: page/edit". The third
  // name is dropped, but the climb goes on to find the window.
  for (const QObject* o = &object; o != nullptr; o = o->parent()) {
    const QString name = o->objectName();
    // A parent need not be a widget, so isWidgetType() has to be tested before the static cast.
    const bool top = o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow();
    if (top) {
      window = name;
      break;
    }
    // Qt gives inner parts of its widgets names such as "qt_scrollarea_viewport"; they would use
    // up the two places without helping to find the object.
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && names.size() < 2)
      names.prepend(name);
  }
  // Reached for unnamed objects, and for a window itself, since the loop stops at it before its
  // name is collected. A QDialog named "about" then reads "about: QDialog".
  if (names.isEmpty()) names << QString::fromLatin1(object.metaObject()->className());
  return (window.isEmpty() ? QString() : window + QStringLiteral(": ")) +
         names.join(QLatin1Char('/'));
}

// One finding as one line, for example: main: page/label "Free space" (80 px for 96 px). Without a
// detail, as the CJK checks call it, the brackets are left out.
std::string Fault(const QObject& object, const QString& text, const QString& detail = {}) {
  QString line = PathOf(object) + QStringLiteral(" \"") + text + QLatin1Char('"');
  if (!detail.isEmpty()) line += QStringLiteral(" (") + detail + QLatin1Char(')');
  return line.toStdString();
}

// Markup would be measured and quoted as if it were shown, so rich text is laid out in a document
// first and only its visible characters are kept.
QString Plain(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

QString Sizes(int have, int need) {
  return QStringLiteral("%1 px for %2 px").arg(have).arg(need);
}

// The widgets under `root` that show: visible up to `root`, with a size.
std::vector<QWidget*> ShownWidgets(QWidget& root) {
  // The root goes in untested, so it is checked even while it is hidden itself. Its descendants
  // have to be visible relative to it, which leaves out the pages of tabs that are not in front.
  // Child windows are left out as well: they belong to the root in the object tree but are not
  // shown inside it.
  std::vector<QWidget*> shown{&root};
  for (QWidget* w : root.findChildren<QWidget*>())
    if (w->isVisibleTo(&root) && !w->isWindow() && w->width() > 0 && w->height() > 0)
      shown.push_back(w);
  return shown;
}

// A text cut across or down: its widget narrower than `need`, or lower than
// a line of its font.
void CheckRoom(const QWidget& widget, const QString& text, QSize need,
               std::vector<std::string>& faults) {
  // The width is judged against `need`, the height only against one line of the font;
  // need.height() merely appears in the message. A button 24 px high with a 15 px font therefore
  // passes even if its hint asks for 30. A widget that is too narrow is not tested for its height,
  // so one call adds at most one line.
  if (widget.width() < need.width())
    faults.push_back(Fault(widget, text, Sizes(widget.width(), need.width())));
  else if (widget.height() < widget.fontMetrics().height())
    faults.push_back(
        Fault(widget, text, QStringLiteral("height ") + Sizes(widget.height(), need.height())));
}

void CheckLabel(QLabel& label, std::vector<std::string>& faults) {
  const QString text = Plain(label.text()).trimmed();
  // A label with a picture, or with nothing but spaces, has no text that could be cut.
  if (text.isEmpty() || label.pixmap().isNull() == false) return;
  // A wrapping label turns missing width into more lines, so its width proves nothing. What counts
  // is the height its text takes at the present width: if that is 48 px and the label has 32, the
  // last lines are lost.
  if (label.wordWrap()) {
    const int need = label.heightForWidth(label.width());
    if (label.height() < need)
      faults.push_back(Fault(label, text, QStringLiteral("height ") + Sizes(label.height(), need)));
    return;
  }
  CheckRoom(label, text, label.minimumSizeHint(), faults);
}

void CheckButton(QAbstractButton& button, std::vector<std::string>& faults) {
  QString text = button.text();
  // The mnemonic mark is not drawn as a character, so it must not add to the measured width.
  text.remove(QLatin1Char('&'));
  if (text.trimmed().isEmpty()) return;
  // A tool button that has an icon and shows only that has no visible text to measure.
  // ToolButtonFollowStyle is counted as icon only here.
  if (auto* tool = qobject_cast<QToolButton*>(&button))
    if (!tool->icon().isNull() && (tool->toolButtonStyle() == Qt::ToolButtonIconOnly ||
                                   tool->toolButtonStyle() == Qt::ToolButtonFollowStyle))
      return;
  QSize need = button.sizeHint();
  if (qobject_cast<QPushButton*>(&button) != nullptr) {
    // The style widens push buttons beyond their text; the text needs its
    // width, the icon's and the button's margins.
    const QStyle* style = button.style();
    // For a text of 60 px, a margin of 6 and a frame of 2 this gives 60 + 12 + 4 = 76; a 16 px
    // icon adds 20 and makes it 96. The smaller of this and the style's hint is used, so the check
    // never asks for more width than the hint does.
    int content = button.fontMetrics().horizontalAdvance(text) +
                  2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
                  2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    if (!button.icon().isNull()) content += button.iconSize().width() + 4;
    need.setWidth(std::min(need.width(), content));
  }
  CheckRoom(button, text, need, faults);
}

void CheckCombo(QComboBox& combo, std::vector<std::string>& faults) {
  const int room = ComboTextRoom(combo);
  const QFontMetrics fm = combo.fontMetrics();
  // The entries are all tried, not only the current one, because the user may choose another. The
  // first that does not fit ends the loop, so a combo box adds at most one line.
  for (int i = 0; i < combo.count(); ++i) {
    const QString text = combo.itemText(i);
    int need = fm.horizontalAdvance(text);
    if (!combo.itemIcon(i).isNull()) need += combo.iconSize().width() + 4;
    if (room < need) {
      faults.push_back(Fault(combo, text, Sizes(room, need)));
      return;
    }
  }
}

void CheckSpinBox(QAbstractSpinBox& spin, std::vector<std::string>& faults) {
  // The hint of a spin box is worked out from the ends of its range, so the box can be reported
  // while its current text, the one quoted, would still fit.
  const QSize need = spin.minimumSizeHint();
  if (spin.width() < need.width())
    faults.push_back(Fault(spin, spin.text(), Sizes(spin.width(), need.width())));
}

void CheckGroupBox(QGroupBox& box, std::vector<std::string>& faults) {
  // title() returns a copy, so removing the mark leaves the box itself unchanged.
  const QString title = box.title().remove(QLatin1Char('&'));
  if (title.isEmpty()) return;
  // A title of 84 px needs a box of 100 px.
  const int need = box.fontMetrics().horizontalAdvance(title) + 16;
  if (box.width() < need) faults.push_back(Fault(box, title, Sizes(box.width(), need)));
}

void CheckTabBar(QTabBar& bar, std::vector<std::string>& faults) {
  const QFontMetrics fm = bar.fontMetrics();
  const int space = 2 * bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar) / 2;
  // There is no early end here: each visible tab that is too narrow gets its own line.
  for (int i = 0; i < bar.count(); ++i) {
    if (!bar.isTabVisible(i)) continue;
    QString text = bar.tabText(i);
    text.remove(QLatin1Char('&'));
    const int need = fm.horizontalAdvance(text) + space;
    if (bar.tabRect(i).width() < need)
      faults.push_back(Fault(bar, text, Sizes(bar.tabRect(i).width(), need)));
  }
}

void CheckHeader(QHeaderView& header, std::vector<std::string>& faults) {
  // The header asks its model for the texts below, so a header without a model has to leave first.
  if (header.orientation() != Qt::Horizontal || header.model() == nullptr) return;
  for (int s = 0; s < header.count(); ++s) {
    if (header.isSectionHidden(s) || header.sectionSize(s) == 0) continue;
    const QString text = header.model()->headerData(s, Qt::Horizontal).toString();
    if (text.isEmpty()) continue;
    // The hint covers the style's margins beside the text, so a section exactly as wide as its
    // bare text is still reported.
    const int need = header.sectionSizeHint(s);
    if (header.sectionSize(s) < need)
      faults.push_back(Fault(header, text, Sizes(header.sectionSize(s), need)));
  }
}

// The widest shown cell of each column against the column's width.
void CheckCells(QAbstractItemView& view, std::vector<std::string>& faults) {
  QAbstractItemModel* model = view.model();
  if (model == nullptr) return;
  auto* tree = qobject_cast<QTreeView*>(&view);
  auto* list = qobject_cast<QListView*>(&view);
  const QFontMetrics fm = view.fontMetrics();
  // With 300 rows in the model, only the first 60 are looked at.
  const int rows = std::min(model->rowCount(view.rootIndex()), kMeasuredRows);
  if (list != nullptr && list->viewMode() == QListView::IconMode) {
    for (int r = 0; r < rows; ++r) {
      const QModelIndex index = model->index(r, list->modelColumn(), view.rootIndex());
      const QString text = index.data().toString();
      const QRect rect = view.visualRect(index);
      if (text.isEmpty() || !rect.isValid()) continue;
      // Wrapped text grows wider than the given rectangle only when a single word does not fit.
      // For an item 80 px wide and a word of 95 px the bounding width is 95, and the item is
      // reported; several short words pass. The height of 10000 leaves the number of lines open.
      const int need = list->wordWrap() ? fm.boundingRect(QRect(0, 0, rect.width(), 10000),
                                                          Qt::TextWordWrap | Qt::AlignHCenter, text)
                                              .width()
                                        : fm.horizontalAdvance(text);
      if (rect.width() < need) {
        faults.push_back(Fault(view, text, Sizes(rect.width(), need)));
        return;
      }
    }
    return;
  }
  if (tree == nullptr) return;
  // The tree's own measure: its shown rows, with the indentation of the first column.
  const QAbstractItemView& measured = *tree;
  for (int c = 0; c < model->columnCount(view.rootIndex()); ++c) {
    if (tree->isColumnHidden(c) || tree->columnWidth(c) == 0) continue;
    const int width = tree->columnWidth(c);
    // QTreeView declares sizeHintForColumn protected while its base class has it public, so the
    // call goes through a base reference. It is virtual and still reaches the tree's own version.
    const int need = measured.sizeHintForColumn(c);
    if (width >= need) continue;
    // The column is already known to be too narrow; this loop only finds a text to quote. It takes
    // the first row whose own hint exceeds the width. If none does, for instance because the
    // indentation makes the difference, the last measured row is quoted, so that the fault is not
    // lost.
    for (int r = 0; r < rows; ++r) {
      const QModelIndex index = model->index(r, c, view.rootIndex());
      if (view.sizeHintForIndex(index).width() > width || r + 1 == rows) {
        faults.push_back(Fault(view, index.data().toString(), Sizes(width, need)));
        break;
      }
    }
  }
}

void CheckChart(QChartView& view, std::vector<std::string>& faults) {
  QChart* chart = view.chart();
  if (chart == nullptr) return;
  // A legend above or below the chart shares its width among its entries.
  QLegend* legend = chart->legend();
  const QList<QLegendMarker*> markers = legend->markers();
  if (legend->isVisible() && !markers.isEmpty() &&
      (legend->alignment() & (Qt::AlignTop | Qt::AlignBottom))) {
    const QFontMetrics fm(legend->font());
    // The entries are given equal shares. A legend 400 px wide with 5 markers leaves 80 px for
    // each, and a label of 70 px in a font 15 px high needs 70 + 30 = 100, so it is reported.
    const double room = legend->geometry().width() / markers.size();
    for (const QLegendMarker* marker : markers) {
      const int need = fm.horizontalAdvance(marker->label()) + 2 * fm.height();
      if (marker->isVisible() && need > room) {
        faults.push_back(Fault(view, marker->label(), Sizes(int(room), need)));
        break;
      }
    }
  }
  const QRectF plot = chart->plotArea();
  for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) {
    auto* categories = qobject_cast<QBarCategoryAxis*>(axis);
    // Turned labels do not compete for width with their neighbours, so only those at angle 0 are
    // measured. An axis without categories has to go before the division by their count.
    if (categories == nullptr || !axis->isVisible() || !axis->labelsVisible() ||
        axis->labelsAngle() != 0 || categories->count() == 0)
      continue;
    const QFontMetrics fm(axis->labelsFont());
    // A plot 600 px wide with 12 categories leaves 50 px for each label.
    const double room = plot.width() / categories->count();
    for (const QString& label : categories->categories())
      if (fm.horizontalAdvance(label) > room) {
        faults.push_back(Fault(view, label, Sizes(int(room), fm.horizontalAdvance(label))));
        break;
      }
  }
}

// Runs `check` when `widget` is a W; whether it was.
template <class W>
bool Measure(QWidget& widget, void (*check)(W&, std::vector<std::string>&),
             std::vector<std::string>& faults) {
  auto* w = qobject_cast<W*>(&widget);
  if (w != nullptr) check(*w, faults);
  // The result tells whether the kind matched, not whether a fault was found; CutTexts relies on
  // this to stop at the first matching kind.
  return w != nullptr;
}

void AddIfCjk(const QObject& object, const QString& text, std::vector<std::string>& faults) {
  if (HasCjk(text)) faults.push_back(Fault(object, text));
}

void ModelTexts(const QObject& view, const QAbstractItemModel& model, const QModelIndex& root,
                std::vector<std::string>& faults) {
  for (int c = 0; c < model.columnCount(root); ++c)
    for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
      AddIfCjk(view, model.headerData(c, Qt::Horizontal, role).toString(), faults);
  // Only the rows directly under `root` are read, not their children. Missing data becomes an
  // empty string, in which HasCjk finds nothing, so no role needs a test of its own.
  const int rows = std::min(model.rowCount(root), kMeasuredRows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < model.columnCount(root); ++c)
      for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
        AddIfCjk(view, model.index(r, c, root).data(role).toString(), faults);
}

void ChartTexts(const QChartView& view, std::vector<std::string>& faults) {
  const QChart* chart = view.chart();
  if (chart == nullptr) return;
  AddIfCjk(view, chart->title(), faults);
  for (QAbstractAxis* axis : chart->axes()) {
    AddIfCjk(view, axis->titleText(), faults);
    if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
      for (const QString& label : categories->categories())
        AddIfCjk(view, label, faults);
  }
  for (QAbstractSeries* series : chart->series()) {
    AddIfCjk(view, series->name(), faults);
    if (auto* pie = qobject_cast<QPieSeries*>(series))
      for (const QPieSlice* slice : pie->slices())
        AddIfCjk(view, slice->label(), faults);
  }
  // Markers usually repeat the name of a series or the label of a slice; CjkTexts removes such
  // equal lines at the end.
  for (const QLegendMarker* marker : chart->legend()->markers())
    AddIfCjk(view, marker->label(), faults);
}

void MenuTexts(const QMenu& menu, const SkipTexts& skip, std::vector<std::string>& faults) {
  AddIfCjk(menu, menu.title(), faults);
  for (const QAction* action : menu.actions()) {
    // An empty std::function throws when it is called, so `skip` is tested before use.
    if (!action->isVisible() || (skip && skip(*action))) continue;
    AddIfCjk(*action, action->text(), faults);
    AddIfCjk(*action, action->toolTip(), faults);
  }
}

}  // namespace

bool HasCjk(const QString& text) {
  // Compiled once, on the first call. The ranges cover full-width forms too: U+4E2D and the
  // full-width colon U+FF1A match. The ellipsis U+2026 and curly quotation marks do not, as other
  // languages use them as well.
  static const QRegularExpression cjk(QStringLiteral(
      "[\\x{2E80}-\\x{2FDF}\\x{3000}-\\x{30FF}\\x{3100}-\\x{31FF}\\x{3200}-\\x{9FFF}"
      "\\x{AC00}-\\x{D7AF}\\x{F900}-\\x{FAFF}\\x{FE30}-\\x{FE4F}\\x{FF00}-\\x{FFEF}]"));
  return text.contains(cjk);
}

std::vector<std::string> CutTexts(QWidget& root) {
  std::vector<std::string> faults;
  // QHeaderView derives from QAbstractItemView, so its test has to stand before that one;
  // otherwise headers would end in CheckCells and their section texts would go unmeasured.
  for (QWidget* w : ShownWidgets(root)) {
    // The first kind that `w` is decides how its texts are measured.
    Measure<QLabel>(*w, CheckLabel, faults) || Measure<QAbstractButton>(*w, CheckButton, faults) ||
        Measure<QComboBox>(*w, CheckCombo, faults) ||
        Measure<QAbstractSpinBox>(*w, CheckSpinBox, faults) ||
        Measure<QGroupBox>(*w, CheckGroupBox, faults) ||
        Measure<QTabBar>(*w, CheckTabBar, faults) ||
        Measure<QHeaderView>(*w, CheckHeader, faults) ||
        Measure<QChartView>(*w, CheckChart, faults) ||
        Measure<QAbstractItemView>(*w, CheckCells, faults);
  }
  return faults;
}

std::vector<std::string> CjkTexts(QWidget& root, const SkipTexts& skip) {
  std::vector<std::string> faults;
  AddIfCjk(root, root.windowTitle(), faults);
  for (QWidget* w : ShownWidgets(root)) {
    // Skipping takes out the widget's own texts and tool tip, not those of its children, which are
    // separate entries of the list.
    if (skip && skip(*w)) continue;
    AddIfCjk(*w, w->toolTip(), faults);
    if (auto* label = qobject_cast<QLabel*>(w))
      AddIfCjk(*w, Plain(label->text()), faults);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
      AddIfCjk(*w, button->text(), faults);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i)
        AddIfCjk(*w, combo->itemText(i), faults);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
      AddIfCjk(*w, edit->text() + edit->placeholderText(), faults);
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
      AddIfCjk(*w, spin->text() + spin->specialValueText(), faults);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
      AddIfCjk(*w, plain->toPlainText(), faults);
    else if (auto* rich = qobject_cast<QTextEdit*>(w))
      AddIfCjk(*w, rich->toPlainText(), faults);
    else if (auto* box = qobject_cast<QGroupBox*>(w))
      AddIfCjk(*w, box->title(), faults);
    else if (auto* bar = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < bar->count(); ++i) {
        AddIfCjk(*w, bar->tabText(i), faults);
        AddIfCjk(*w, bar->tabToolTip(i), faults);
      }
    else if (auto* status = qobject_cast<QStatusBar*>(w))
      AddIfCjk(*w, status->currentMessage(), faults);
    else if (auto* chart = qobject_cast<QChartView*>(w))
      ChartTexts(*chart, faults);
    else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
      ModelTexts(*w, *view->model(), view->rootIndex(), faults);
  }
  // Menus are windows, so ShownWidgets leaves them out; they are searched for here whether they
  // are open or not.
  for (const QMenu* menu : root.findChildren<QMenu*>())
    if (!skip || !skip(*menu)) MenuTexts(*menu, skip, faults);
  // std::unique removes only equal neighbours, so the lines have to be sorted first. The result is
  // therefore in order of text, not of widgets.
  std::sort(faults.begin(), faults.end());
  faults.erase(std::unique(faults.begin(), faults.end()), faults.end());
  return faults;
}

std::vector<std::string> OutOfScreen(QWidget& window) {
  std::vector<std::string> faults;
  const QScreen* screen = window.screen();
  const QRect available = screen->availableGeometry();
  // An available area of 1366x728 leaves a room of 1366x656.
  const QSize room(available.width(), available.height() - kTitleBarAndPanel);
  const QString name = PathOf(window);
  const auto report = [&](const char* what, QSize size) {
    if (size.width() <= room.width() && size.height() <= room.height()) return;
    faults.push_back(QStringLiteral("%1: %2 %3x%4 on a screen of %5x%6 (room %7x%8)")
                         .arg(name, QLatin1String(what))
                         .arg(size.width())
                         .arg(size.height())
                         .arg(available.width())
                         .arg(available.height())
                         .arg(room.width())
                         .arg(room.height())
                         .toStdString());
  };
  // The layout's hint and the minimum set on the window both bind, so the larger counts in each
  // direction: 800x500 and 640x600 give 800x600.
  report("minimum size", window.minimumSizeHint().expandedTo(window.minimumSize()));
  // A maximized window gets its size from the desktop, which has already taken off the title bar;
  // comparing it with `room` would take that off twice.
  if (!window.isMaximized()) report("size", window.size());
  return faults;
}

std::string Listed(const std::vector<std::string>& faults) {
  std::string text;
  // Each line starts with a line break, so the list begins below the message it is appended to,
  // and no faults give an empty text.
  for (const std::string& fault : faults)
    text += "\n  " + fault;
  return text;
}

QString SavePicture(QWidget& widget, const QString& language, const QString& name) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double ratio = screen->devicePixelRatio();
  QString folder = QStringLiteral("%1x%2")
                       .arg(qRound(screen->size().width() * ratio))
                       .arg(qRound(screen->size().height() * ratio));
  if (ratio != 1.0) folder += QLatin1Char('@') + QString::number(ratio);
  const QString dir =
      QStringLiteral(KELVANE_SCREENSHOT_DIR "/") + folder + QLatin1Char('/') + language;
  // Saving a picture does not create folders, so the path has to exist first.
  QDir().mkpath(dir);
  const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  // grab() renders the widget with its children and not the screen, so the title bar and windows
  // lying over it do not appear.
  widget.grab().save(file);
  return file;
}

}  // namespace kelvane::desktop::testing
