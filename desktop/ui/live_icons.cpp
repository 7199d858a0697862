/*
 * Paints the live view's icons at run time with QPainter. Each helper starts from a transparent 32
 * by 32 pixmap, draws one shape on it and returns it as a QIcon. LiveIcons collects the results in
 * a vector whose positions are the image indexes, so the order of its pushes must not change.
 * Pixmaps need a running QGuiApplication, so call these functions after it has been created.
 */
#include "live_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kelvane::desktop {
namespace {

constexpr int kSize = 32;

// A new QPixmap holds undefined pixels; without the fill, the area around a shape would show
// garbage.
QPixmap Blank() {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A disc with a mark in it: '-' idle, '|' off hook, 'x' lost, '~' ringing.
QIcon Disc(QColor fill, char mark) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(fill.darker(160), 2));
  p.setBrush(fill);
  p.drawEllipse(3, 3, kSize - 6, kSize - 6);
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  const int m = kSize / 2;
  switch (mark) {
    case '-':
      p.drawLine(m - 7, m, m + 7, m);
      break;
    case '|':
      p.drawLine(m, m - 7, m, m + 7);
      break;
    case 'x':
      p.drawLine(m - 6, m - 6, m + 6, m + 6);
      p.drawLine(m - 6, m + 6, m + 6, m - 6);
      break;
    case '~': {
      // With m = 16 the curve runs from (8,16) to (24,16), pulled up towards y = 8 first and down
      // towards y = 24 after.
      QPainterPath wave(QPointF(m - 8, m));
      wave.cubicTo(m - 4, m - 8, m, m + 8, m + 8, m);
      p.setBrush(Qt::NoBrush);
      p.drawPath(wave);
      break;
    }
    case 'o':
      p.setBrush(Qt::white);
      p.drawEllipse(QPoint(m, m), 4, 4);
      break;
    default:
      break;
  }
  return QIcon(pixmap);
}

QIcon Speaker() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 90, 20), 2));
  p.setBrush(QColor(60, 170, 60));
  const QPointF cone[] = {{6, 12}, {12, 12}, {19, 5}, {19, 27}, {12, 20}, {6, 20}};
  p.drawPolygon(cone, 6);
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from -60
  // over 120 degrees gives a curve open to the cone.
  p.drawArc(17, 9, 10, 14, -60 * 16, 120 * 16);
  return QIcon(pixmap);
}

QIcon Box(QColor fill, bool lost) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(fill.darker(170), 2));
  p.setBrush(fill);
  p.drawRoundedRect(3, 8, kSize - 6, kSize - 16, 3, 3);
  p.setPen(QPen(Qt::white, 2));
  // Three dots, at x = 8, 14 and 20.
  for (int x = 8; x <= 20; x += 6)
    p.drawPoint(x, kSize / 2);
  if (lost) {
    p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(4, 4, kSize - 4, kSize - 4);
  }
  return QIcon(pixmap);
}

}  // namespace

std::vector<QIcon> LiveIcons() {
  std::vector<QIcon> icons;
  icons.push_back(Disc(QColor(110, 150, 110), '-'));  // 0 on hook
  icons.push_back(Disc(QColor(40, 160, 40), '|'));    // 1 off hook
  icons.push_back(Disc(QColor(130, 130, 130), 'x'));  // 2 line offline
  icons.push_back(Disc(QColor(230, 170, 0), '~'));    // 3 ringing
  icons.push_back(Disc(QColor(230, 110, 0), '|'));    // 4 off hook, incoming
  icons.push_back(Disc(QColor(90, 130, 200), '-'));   // 5 not recording (also: talking)
  icons.push_back(Disc(QColor(70, 70, 70), 'x'));     // 6 box not connected
  icons.push_back(Disc(QColor(210, 30, 30), 'o'));    // 7 recording
  // 8 listening; a connected box in the box list.
  icons.push_back(Speaker());
  icons.push_back(Box(QColor(120, 120, 120), true));  // 9 box not connected
  return icons;
}

// LiveIcons has the speaker at index 8, so a box list must take this picture for connected boxes
// instead.
QIcon ConnectedBoxIcon() {
  return Box(QColor(40, 150, 60), false);
}

}  // namespace kelvane::desktop
