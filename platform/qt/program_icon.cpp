/*
 * Draws the program icon with QPainter at several sizes. Each image is cleared to transparent and
 * scaled from a 256-unit canvas, the card is painted first and the arrow over it, and all the
 * images go into one QIcon.
 */
#include "platform/qt/program_icon.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace kq {
namespace {

// The drawing works on a 256-unit square, scaled to each image size.
constexpr double kCanvas = 256.0;

QPainterPath CardOutline() {
  // An SD card: a rounded body with its top-right corner cut off.
  QPainterPath card;
  // The cut corner runs from (166,20) to (216,70); quadratic curves round the bottom corners by 14
  // units.
  card.moveTo(40, 20);
  card.lineTo(166, 20);
  card.lineTo(216, 70);
  card.lineTo(216, 226);
  card.quadTo(216, 240, 202, 240);
  card.lineTo(54, 240);
  card.quadTo(40, 240, 40, 226);
  card.closeSubpath();
  return card;
}

void DrawCard(QPainter& painter) {
  painter.setPen(QPen(QColor(0x12, 0x2f, 0x5a), 8));
  painter.setBrush(QColor(0x24, 0x5d, 0xa8));
  painter.drawPath(CardOutline());
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
  for (int contact = 0; contact < 5; ++contact)
    painter.drawRect(QRectF(62 + contact * 22, 36, 14, 36));
}

void DrawUpdateArrow(QPainter& painter) {
  painter.setPen(QPen(QColor(0x14, 0x5a, 0x20), 8));
  painter.setBrush(QColor(0x3c, 0xb8, 0x4a));
  const QPolygonF arrow(
      {{128, 92}, {192, 160}, {152, 160}, {152, 216}, {104, 216}, {104, 160}, {64, 160}});
  painter.drawPolygon(arrow);
}

QPixmap DrawIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // At 16 pixels the scale is 16/256 = 0.0625, so the 8-unit outline pen is half a pixel wide.
  painter.scale(size / kCanvas, size / kCanvas);
  DrawCard(painter);
  DrawUpdateArrow(painter);
  painter.end();
  return QPixmap::fromImage(image);
}

}  // namespace

QIcon DrawProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 256})
    icon.addPixmap(DrawIconImage(size));
  return icon;
}

}  // namespace kq
