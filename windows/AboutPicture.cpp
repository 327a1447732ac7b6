#include "windows/AboutPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vitrine {

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

// A window of the drawn desktop: a title bar above a plain client area
// with a few lines of "content".
void DrawWindow(QPainter& p, QRect frame, QColor title, QColor client) {
  p.setPen(QPen(QColor(40, 40, 60), 1));
  p.setBrush(client);
  p.drawRect(frame);
  const QRect bar(frame.left(), frame.top(), frame.width(), 12);
  p.setBrush(title);
  p.drawRect(bar);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawRect(bar.right() - 10, bar.top() + 3, 7, 6);
  p.setBrush(QColor(0, 0, 0, 40));
  for (int line = 0; line < 4; ++line) {
    const int y = frame.top() + 20 + line * 9;
    if (y + 4 > frame.bottom()) break;
    p.drawRect(frame.left() + 8, y, frame.width() * (line % 2 == 0 ? 3 : 2) / 5, 4);
  }
}

// The four corner brackets of a camera's viewfinder around `area`.
void DrawViewfinder(QPainter& p, QRect area) {
  p.setPen(QPen(QColor(230, 30, 30), 4, Qt::SolidLine, Qt::SquareCap));
  const int arm = 14;
  const QPoint corners[] = {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()};
  for (const QPoint c : corners) {
    const int dx = c.x() == area.left() ? arm : -arm;
    const int dy = c.y() == area.top() ? arm : -arm;
    p.drawLine(c, c + QPoint(dx, 0));
    p.drawLine(c, c + QPoint(0, dy));
  }
}

}  // namespace

QImage DrawAboutPicture() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0.0, QColor(46, 94, 170));
  sky.setColorAt(1.0, QColor(140, 200, 235));
  p.fillRect(image.rect(), sky);
  // A low hill, for a desktop picture behind the windows.
  QPainterPath hill;
  hill.moveTo(0, kHeight);
  hill.cubicTo(60, 120, 170, 170, kWidth, 130);
  hill.lineTo(kWidth, kHeight);
  hill.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 140, 80));
  p.drawPath(hill);

  DrawWindow(p, QRect(14, 18, 120, 86), QColor(120, 120, 140), QColor(236, 236, 236));
  DrawWindow(p, QRect(150, 30, 92, 70), QColor(120, 120, 140), QColor(250, 246, 226));
  DrawWindow(p, QRect(70, 78, 124, 92), QColor(0, 90, 200), QColor(255, 255, 255));
  DrawViewfinder(p, QRect(62, 70, 140, 108));

  // A small picture of the grabbed window, as in the floating preview.
  p.setPen(QPen(QColor(230, 30, 30), 2));
  p.setBrush(QColor(255, 255, 255));
  p.drawRect(QRect(196, 128, 48, 36));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 90, 200));
  p.drawRect(QRect(197, 129, 46, 6));
  return image;
}

}  // namespace vitrine
