/*
 * Draws the search page's pictures in code, so no image files are loaded. Each drawing function
 * takes the transparent square from Blank, paints on it at fixed coordinates and wraps it in a
 * QIcon; SearchIcons gathers the results under their indexes. Nothing is cached, so each call
 * draws the whole set again, and a QGuiApplication must exist first because QPixmap needs one.
 */
#include "search_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace kelvane::desktop {
namespace {

// The shapes below use coordinates written for 16 pixels; changing this value alone resizes the
// canvas but not them.
constexpr int kSize = 16;

QPixmap Blank() {
  QPixmap pixmap(kSize, kSize);
  // A new pixmap's contents are undefined until it is filled.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A triangle pointing up or down.
QIcon SortMark(bool up) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(90, 90, 90));
  const QPolygonF triangle =
      up ? QPolygonF({{4, 11}, {12, 11}, {8, 5}}) : QPolygonF({{4, 5}, {12, 5}, {8, 11}});
  p.drawPolygon(triangle);
  return QIcon(pixmap);
}

// An arrow into (inbound) or out of (outbound) a corner, in a colour.
QIcon Arrow(QColor colour, bool inbound, bool crossed) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
  // The line ends at the tip: inbound runs from (13,3) to (3,13), and the head's two strokes go
  // from there to (8,13) and (3,8).
  const QPointF from = inbound ? QPointF(13, 3) : QPointF(3, 13);
  const QPointF to = inbound ? QPointF(3, 13) : QPointF(13, 3);
  p.drawLine(from, to);
  const double dx = inbound ? 5 : -5;
  p.drawLine(to, to + QPointF(dx, 0));
  p.drawLine(to, to + QPointF(0, inbound ? -5 : 5));
  if (crossed) {
    p.setPen(QPen(QColor(200, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 9), QPointF(15, 15));
    p.drawLine(QPointF(9, 15), QPointF(15, 9));
  }
  return QIcon(pixmap);
}

QIcon Question() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setPen(QColor(120, 120, 120));
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(13);
  p.setFont(font);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("?"));
  return QIcon(pixmap);
}

QIcon Lock() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(150, 110, 0), 2));
  p.setBrush(Qt::NoBrush);
  // Angles count in sixteenths of a degree, so this is the upper half of the ellipse.
  p.drawArc(4, 1, 8, 10, 0, 180 * 16);
  p.setBrush(QColor(220, 170, 0));
  p.drawRect(3, 7, 10, 7);
  return QIcon(pixmap);
}

QIcon Backup() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 80, 150), 1));
  p.setBrush(QColor(80, 140, 220));
  p.drawRect(2, 2, 12, 12);
  p.setBrush(Qt::white);
  p.drawRect(5, 2, 6, 4);
  return QIcon(pixmap);
}

}  // namespace

std::map<int, QIcon> SearchIcons() {
  return {
      {0, SortMark(true)},
      {1, SortMark(false)},
      {2, Arrow(QColor(30, 120, 200), false, false)},
      {3, Arrow(QColor(40, 150, 40), true, false)},
      {4, Arrow(QColor(210, 40, 40), true, false)},
      {5, Question()},
      {6, Lock()},
      {7, Backup()},
      {18, Arrow(QColor(30, 120, 200), false, true)},
  };
}

}  // namespace kelvane::desktop
