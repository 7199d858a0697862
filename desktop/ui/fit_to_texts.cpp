#include "fit_to_texts.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <algorithm>

namespace kelvane::desktop {
namespace {

constexpr char kStretchName[] = "kelvaneLastColumnStretch";

void Fit(QTreeView& view);

// Keeps the last column of a tree view stretched over the room that is left
// while there is room, and as wide as its texts need when there is none
// (the list then scrolls sideways instead of cutting them); fits the columns
// again, once the events of the moment are handled, when rows or headers change.
class LastColumnStretch : public QObject {
 public:
  explicit LastColumnStretch(QTreeView& view)
      : QObject(&view), view_(view), viewport_(view.viewport()) {
    setObjectName(QLatin1String(kStretchName));
    viewport_->installEventFilter(this);
    QAbstractItemModel* model = view.model();
    if (model == nullptr) return;
    const auto later = [this] {
      if (pending_) return;
      pending_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            pending_ = false;
            Fit(view_);
          },
          Qt::QueuedConnection);
    };
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::layoutChanged, this, later);
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::columnsInserted, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, later);
    connect(model, &QAbstractItemModel::headerDataChanged, this, later);
  }

  void SetNeed(int need) {
    need_ = need;
    Apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The viewport is compared by its address: the view may be going.
    if (watched == viewport_ && event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
  }

 private:
  void Apply() {
    QHeaderView* header = view_.header();
    const int last = header->logicalIndex(header->count() - 1 - HiddenAtEnd());
    if (last < 0) return;
    int others = 0;
    for (int v = 0; v < header->count(); ++v) {
      const int logical = header->logicalIndex(v);
      if (logical != last && !header->isSectionHidden(logical))
        others += header->sectionSize(logical);
    }
    const bool room = others + need_ <= viewport_->width();
    if (header->stretchLastSection() != room) header->setStretchLastSection(room);
    if (!room && header->sectionSize(last) < need_) header->resizeSection(last, need_);
  }

  int HiddenAtEnd() const {
    const QHeaderView* header = view_.header();
    int hidden = 0;
    for (int v = header->count() - 1; v >= 0 && header->isSectionHidden(header->logicalIndex(v));
         --v)
      ++hidden;
    return hidden;
  }

  QTreeView& view_;
  QWidget* viewport_;
  int need_ = 0;
  bool pending_ = false;
};

LastColumnStretch& StretchOf(QTreeView& view) {
  // Only this file makes a child of that name.
  QObject* found =
      view.findChild<QObject*>(QLatin1String(kStretchName), Qt::FindDirectChildrenOnly);
  return found != nullptr ? *static_cast<LastColumnStretch*>(found) : *new LastColumnStretch(view);
}

void Fit(QTreeView& view) {
  QHeaderView* header = view.header();
  LastColumnStretch& stretch = StretchOf(view);
  if (view.model() == nullptr) return;
  // The tree's own measure: the rows it shows, the first column indented.
  const QAbstractItemView& measured = view;
  int last_need = 0;
  for (int v = 0; v < header->count(); ++v) {
    const int c = header->logicalIndex(v);
    if (header->isSectionHidden(c)) continue;
    const int need = std::max(header->sectionSizeHint(c), measured.sizeHintForColumn(c));
    last_need = need;
    if (view.columnWidth(c) < need) view.setColumnWidth(c, need);
  }
  stretch.SetNeed(last_need);
}

}  // namespace

void FitColumnsToContents(QTreeView& view) {
  Fit(view);
}

int ComboTextRoom(const QComboBox& combo) {
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = combo.isEditable();
  option.frame = combo.hasFrame();
  return combo.style()
      ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
      .width();
}

void FitComboToItems(QComboBox& combo) {
  combo.setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The room the style leaves for the text, measured on the combo itself:
  // its own size hint can fall short for texts in mixed scripts.
  const int chrome = combo.width() - ComboTextRoom(combo);
  const QFontMetrics metrics = combo.fontMetrics();
  int widest = 0;
  for (int i = 0; i < combo.count(); ++i) {
    int need = metrics.horizontalAdvance(combo.itemText(i));
    if (!combo.itemIcon(i).isNull()) need += combo.iconSize().width() + 4;
    widest = std::max(widest, need);
  }
  combo.setMinimumWidth(widest + chrome);
}

}  // namespace kelvane::desktop
