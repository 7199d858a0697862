#include "column_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

namespace kelvane::desktop {

ColumnScrollArea::ColumnScrollArea(QWidget* parent) : QScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
}

void ColumnScrollArea::SetColumn(QWidget* column) {
  setWidget(column);
  column->installEventFilter(this);
  updateGeometry();
}

int ColumnScrollArea::ColumnWidth() const {
  // Room for the scroll bar is kept, so that it never covers the column.
  // The column's preferred width: its lists and combos then show their texts whole.
  return widget()->sizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

QSize ColumnScrollArea::minimumSizeHint() const {
  QSize size = QScrollArea::minimumSizeHint();
  if (widget() != nullptr) size.setWidth(ColumnWidth());
  return size;
}

QSize ColumnScrollArea::sizeHint() const {
  if (widget() == nullptr) return QScrollArea::sizeHint();
  return {ColumnWidth(), widget()->sizeHint().height() + 2 * frameWidth()};
}

bool ColumnScrollArea::eventFilter(QObject* watched, QEvent* event) {
  // A column whose texts changed (another language) asks for other room.
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace kelvane::desktop
