/*
 * Paints the application icon with QPainter in a fixed 256-unit square scaled to the wanted size,
 * so the shapes are written once and later ones cover earlier ones.
 */
#include "app_icon.h"

#include <QPainter>

namespace kelvane::desktop {
namespace {

// The SVG's coordinates.
constexpr double kUnits = 256;
const QColor kTile(0x1e, 0x5a, 0xa0);
const QColor kLight(0xe5, 0x39, 0x35);

void Circle(QPainter& p, double x, double y, double r, const QColor& color) {
  p.setBrush(color);
  p.drawEllipse(QPointF(x, y), r, r);
}

}  // namespace

QImage AppIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // At size 32 a unit is 0.125 pixel, so the 240-unit tile is 30 pixels wide.
  p.scale(size / kUnits, size / kUnits);
  p.setPen(Qt::NoPen);
  p.setBrush(kTile);
  p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(32, 76, 192, 124), 16, 16);
  p.setBrush(kTile);
  p.drawRoundedRect(QRectF(56, 100, 144, 48), 24, 24);
  Circle(p, 92, 124, 16, Qt::white);
  Circle(p, 164, 124, 16, Qt::white);
  Circle(p, 92, 124, 6, kTile);
  Circle(p, 164, 124, 6, kTile);
  p.setBrush(kTile);
  const QPointF head[] = {{72, 200}, {184, 200}, {172, 172}, {84, 172}};
  p.drawPolygon(head, 4);
  // The white disc under the light leaves a ring 8 units wide.
  Circle(p, 204, 52, 28, Qt::white);
  Circle(p, 204, 52, 20, kLight);
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  // Each size is painted afresh rather than scaled from a larger bitmap.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
  return icon;
}

}  // namespace kelvane::desktop
