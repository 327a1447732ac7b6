#include "platform/qt/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace vitrine {

namespace {

// Every glyph is drawn on a 32 x 32 grid and scaled to the requested size.
constexpr double kGrid = 32.0;

void DrawCamera(QPainter& p) {
  // Body with a viewfinder bump, a lens and a flash.
  QPainterPath body;
  body.addRoundedRect(QRectF(2, 9, 28, 19), 3, 3);
  body.addRect(QRectF(10, 5, 11, 5));
  p.setPen(QPen(QColor(30, 30, 30), 1.4));
  p.setBrush(QColor(70, 74, 82));
  p.drawPath(body.simplified());
  p.setBrush(QColor(200, 205, 215));
  p.drawEllipse(QPointF(16, 18.5), 7.5, 7.5);
  QRadialGradient glass(QPointF(14, 16.5), 6);
  glass.setColorAt(0, QColor(120, 170, 255));
  glass.setColorAt(1, QColor(10, 30, 90));
  p.setBrush(glass);
  p.drawEllipse(QPointF(16, 18.5), 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(14, 16.5), 1.5, 1.5);
  p.setBrush(QColor(255, 220, 60));
  p.drawRect(QRectF(24, 11, 4, 3));
}

void DrawClipBoard(QPainter& p) {
  p.setPen(QPen(QColor(60, 40, 20), 1.2));
  p.setBrush(QColor(160, 110, 60));
  p.drawRoundedRect(QRectF(5, 4, 22, 27), 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(8, 8, 16, 20));
  p.setPen(QPen(QColor(90, 90, 90), 1.4));
  for (double y : {13.0, 17.0, 21.0, 25.0}) p.drawLine(QPointF(10.5, y), QPointF(21.5, y));
  p.setPen(QPen(QColor(40, 40, 40), 1.2));
  p.setBrush(QColor(190, 190, 200));
  p.drawRoundedRect(QRectF(11, 1.5, 10, 5), 1.5, 1.5);
}

void DrawViewer(QPainter& p) {
  // A framed landscape: the picture the viewer shows.
  p.setPen(QPen(QColor(40, 40, 40), 1.4));
  p.setBrush(QColor(130, 80, 30));
  p.drawRect(QRectF(2, 5, 28, 23));
  p.setBrush(QColor(150, 200, 250));
  p.drawRect(QRectF(5, 8, 22, 17));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 210, 40));
  p.drawEllipse(QPointF(21.5, 12.5), 2.5, 2.5);
  QPainterPath hills;
  hills.moveTo(5, 25);
  hills.lineTo(11, 15);
  hills.lineTo(16, 21);
  hills.lineTo(19, 18);
  hills.lineTo(27, 25);
  hills.closeSubpath();
  p.setBrush(QColor(40, 140, 60));
  p.drawPath(hills);
}

void DrawTreeSign(QPainter& p, bool expand) {
  // The tree's own open/close sign, large: plus opens everything, minus
  // closes everything.
  QLinearGradient face(QPointF(0, 4), QPointF(0, 28));
  face.setColorAt(0, Qt::white);
  face.setColorAt(1, QColor(205, 215, 235));
  p.setPen(QPen(QColor(60, 70, 100), 2));
  p.setBrush(face);
  p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
  p.setPen(QPen(expand ? QColor(0, 110, 0) : QColor(170, 0, 0), 4.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 16), QPointF(22, 16));
  if (expand) p.drawLine(QPointF(16, 10), QPointF(16, 22));
}

void DrawCrosshair(QPainter& p) {
  // The pointer a pick shows: a ring with its cross.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(30, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QPointF(16, 16), 9, 9);
  p.drawLine(QPointF(16, 3), QPointF(16, 12));
  p.drawLine(QPointF(16, 20), QPointF(16, 29));
  p.drawLine(QPointF(3, 16), QPointF(12, 16));
  p.drawLine(QPointF(20, 16), QPointF(29, 16));
  p.setPen(QPen(QColor(200, 20, 20), 2));
  p.drawPoint(QPointF(16, 16));
}

}  // namespace

QPixmap DrawGlyph(Glyph glyph, int sizePx) {
  QPixmap pixmap(sizePx, sizePx);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(sizePx / kGrid, sizePx / kGrid);
  switch (glyph) {
    case Glyph::Grab:
      DrawCamera(p);
      break;
    case Glyph::ClipBoard:
      DrawClipBoard(p);
      break;
    case Glyph::Viewer:
      DrawViewer(p);
      break;
    case Glyph::Expand:
      DrawTreeSign(p, true);
      break;
    case Glyph::Collapse:
      DrawTreeSign(p, false);
      break;
    case Glyph::Crosshair:
      DrawCrosshair(p);
      break;
  }
  return pixmap;
}

}  // namespace vitrine
