/*
 * Paints the icon with QPainter on a fixed 32-unit grid and wraps the drawing in a QIcon that
 * renders on demand. QuelvoIcon gives Qt a MapIconEngine; its pixmap requests go through a cache
 * held by the engine, while direct painting calls DrawMapIcon anew. Both reduce the requested area
 * to its smaller side, so the drawing itself is square.
 */
#include "res/app_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <utility>
#include <vector>

namespace quelvo {

QImage DrawMapIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Coordinates and pen widths below are in grid units: at size 16 a unit is half a pixel and the
  // 1.2 outline comes out 0.6 pixels wide, at 256 it is 9.6.
  painter.scale(size / 32.0, size / 32.0);

  // Three panels of a folded map, the middle one in shade.
  const QPolygonF panels[] = {
      QPolygonF({{3, 7}, {11, 4}, {11, 26}, {3, 29}}),
      QPolygonF({{11, 4}, {21, 7}, {21, 29}, {11, 26}}),
      QPolygonF({{21, 7}, {29, 4}, {29, 26}, {21, 29}}),
  };
  const QColor fills[] = {QColor(0xE8, 0xD9, 0xA8), QColor(0xCF, 0xBD, 0x86), QColor(0xE8, 0xD9, 0xA8)};
  painter.setPen(QPen(QColor(0x6B, 0x55, 0x2A), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (int i = 0; i < 3; ++i) {
    painter.setBrush(fills[i]);
    painter.drawPolygon(panels[i]);
  }

  // A dashed route across the panels.
  QPainterPath route;
  route.moveTo(6, 24);
  route.cubicTo(10, 16, 16, 22, 19, 15);
  painter.setBrush(Qt::NoBrush);
  // Dashes this fine would blur together on the 16-pixel icon, so below 24 the route is unbroken.
  painter.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 1.6, size >= 24 ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap));
  painter.drawPath(route);

  // A red pin where the route ends.
  QPainterPath pin;
  pin.moveTo(24, 19);
  pin.cubicTo(20, 14, 20, 9, 24, 8);
  pin.cubicTo(28, 9, 28, 14, 24, 19);
  painter.setPen(QPen(QColor(0x8B, 0x10, 0x10), 1.0));
  painter.setBrush(QColor(0xD3, 0x2F, 0x2F));
  painter.drawPath(pin);
  painter.setBrush(Qt::white);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(24, 12), 1.5, 1.5);
  return image;
}

namespace {

// Draws each size only when the platform first asks for it: most sessions
// never show the 256-pixel picture, and drawing it costs start-up time.
class MapIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    // A rect that is not square stretches the picture: 40 by 24 draws a side of 24 and scales it
    // to fill.
    painter->drawImage(rect, DrawMapIcon(std::min(rect.width(), rect.height())));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    // The side alone is the key, so 48x32 and 32x32 share an entry; mode and state play no part.
    for (const auto& [drawnSide, drawn] : cache_)
      if (drawnSide == side) return drawn;
    cache_.emplace_back(side, QPixmap::fromImage(DrawMapIcon(side)));
    return cache_.back().second;
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int size : IconSizes) sizes << QSize(size, size);
    return sizes;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return QSize(side, side);
  }
  QIconEngine* clone() const override { return new MapIconEngine(*this); }

 private:
  std::vector<std::pair<int, QPixmap>> cache_;
};

}  // namespace

// The QIcon takes ownership of the engine and deletes it.
QIcon QuelvoIcon() { return QIcon(new MapIconEngine); }

}  // namespace quelvo
