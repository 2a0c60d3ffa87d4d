/*
 * Paints the program's pictures with QPainter, so that each size is drawn from shapes and not
 * scaled from a bitmap. Coordinates lie on a fixed grid, 48 units wide for the application picture
 * and 16 for the button pictures, which the painter's scale maps onto the pixels asked for. The
 * icon functions gather the finished pixmaps in a QIcon.
 */
#include "app/app_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace verifax {

QPixmap AppPicture(int size) {
  QPixmap picture(size, size);
  // A new QPixmap has undefined pixels; without this the corners outside the rounded tile would
  // show them.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // The divisor is a double: 16 pixels give a factor of 0.333, where integer division would give
  // 0.
  painter.scale(size / 48.0, size / 48.0);  // drawn on a 48 × 48 grid

  // The tile.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(32, 96, 168));
  painter.drawRoundedRect(QRectF(1, 1, 46, 46), 8, 8);

  // The document sheet with a folded corner and a few lines of text.
  QPainterPath sheet;
  sheet.moveTo(12, 7);
  sheet.lineTo(29, 7);
  sheet.lineTo(37, 15);
  sheet.lineTo(37, 41);
  sheet.lineTo(12, 41);
  sheet.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(sheet);
  QPainterPath fold;
  fold.moveTo(29, 7);
  fold.lineTo(29, 15);
  fold.lineTo(37, 15);
  fold.closeSubpath();
  painter.setBrush(QColor(190, 205, 225));
  painter.drawPath(fold);
  painter.setPen(QPen(QColor(150, 165, 190), 2, Qt::SolidLine, Qt::FlatCap));
  // The top line ends at 26 to stay clear of the fold, which begins at 29.
  for (int y : {13, 18, 23}) painter.drawLine(QLineF(16, y, y == 13 ? 26 : 33, y));

  // The check mark.
  painter.setPen(QPen(QColor(40, 170, 70), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygonF({QPointF(17, 31), QPointF(23, 37), QPointF(39, 21)}));
  return picture;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(AppPicture(size));
  return icon;
}

namespace {

// A button's picture at 16 and 32 pixels, drawn by `draw` on a square of 16 units.
template <typename Draw>
QIcon DrawnIcon(Draw draw) {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    {
      // The block ends the painter before addPixmap takes the picture.
      QPainter painter(&picture);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.scale(size / 16.0, size / 16.0);
      draw(painter);
    }
    icon.addPixmap(picture);
  }
  return icon;
}

}  // namespace

QIcon InspectIcon() {
  return DrawnIcon([](QPainter& painter) {
    painter.setPen(QPen(QColor(90, 70, 40), 2.6, Qt::SolidLine, Qt::RoundCap));
    // Drawn first, so that the lens covers the handle's inner end.
    painter.drawLine(QLineF(10.2, 10.2, 14.2, 14.2));  // the handle
    painter.setPen(QPen(QColor(40, 60, 90), 1.6));
    painter.setBrush(QColor(200, 225, 250));
    painter.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);  // the lens
  });
}

QIcon CheckIcon() {
  return DrawnIcon([](QPainter& painter) {
    painter.setPen(QPen(QColor(30, 130, 50), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.2, 12.2), QPointF(13.5, 3.8)}));
  });
}

}  // namespace verifax
