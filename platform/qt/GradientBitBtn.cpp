#include "platform/qt/GradientBitBtn.h"

#include <QEnterEvent>
#include <QPainter>
#include <algorithm>

namespace vitrine {

GradientBitBtn::GradientBitBtn(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
}

void GradientBitBtn::SetGradient(TColor from, TColor to, int speedPercent) {
  from_ = VclColor(from);
  to_ = VclColor(to);
  speedPercent_ = std::clamp(speedPercent, 1, 100);
  update();
}

void GradientBitBtn::SetGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  update();
}

void GradientBitBtn::SetSpacing(int spacingPx) {
  spacingPx_ = spacingPx;
  update();
}

QSize GradientBitBtn::sizeHint() const {
  const QFontMetrics metrics(font());
  const int width = std::max(glyph_.width(), metrics.horizontalAdvance(text())) + 16;
  return {width, glyph_.height() + spacingPx_ + metrics.height() + 16};
}

void GradientBitBtn::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void GradientBitBtn::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void GradientBitBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool down = isDown();
  const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

  QLinearGradient gradient(face.topLeft(), face.bottomLeft());
  QColor from = from_;
  QColor to = to_;
  if (!isEnabled()) {
    from = QColor(qGray(from.rgb()), qGray(from.rgb()), qGray(from.rgb()));
    to = QColor(qGray(to.rgb()), qGray(to.rgb()), qGray(to.rgb()));
  } else if (down) {
    from = from.darker(112);
    to = to.darker(112);
  } else if (hovered_) {
    from = from.lighter(108);
    to = to.lighter(108);
  }
  gradient.setColorAt(0, from);
  gradient.setColorAt(speedPercent_ / 100.0, to);
  gradient.setColorAt(1, to);
  p.setPen(QPen(QColor(80, 80, 80), 1));
  p.setBrush(gradient);
  p.drawRoundedRect(face, 3, 3);

  // Bevel: light above and left, dark below and right; swapped when pressed.
  const QColor light(255, 255, 255, 150);
  const QColor dark(0, 0, 0, 70);
  const QRectF inner = face.adjusted(1, 1, -1, -1);
  p.setPen(QPen(down ? dark : light, 1.2));
  p.drawLine(inner.topLeft() + QPointF(2, 0), inner.topRight() - QPointF(2, 0));
  p.drawLine(inner.topLeft() + QPointF(0, 2), inner.bottomLeft() - QPointF(0, 2));
  p.setPen(QPen(down ? light : dark, 1.2));
  p.drawLine(inner.bottomLeft() + QPointF(2, 0), inner.bottomRight() - QPointF(2, 0));
  p.drawLine(inner.topRight() + QPointF(0, 2), inner.bottomRight() - QPointF(0, 2));

  // Glyph above the caption, the pair centred on the face.
  const QFontMetrics metrics(font());
  const int textHeight = metrics.height();
  const int blockHeight = glyph_.isNull() ? textHeight : glyph_.height() + spacingPx_ + textHeight;
  const int shift = down ? 1 : 0;
  int top = (height() - blockHeight) / 2 + shift;
  if (!glyph_.isNull()) {
    p.drawPixmap((width() - glyph_.width()) / 2 + shift, top, glyph_);
    top += glyph_.height() + spacingPx_;
  }
  p.setFont(font());
  p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(110, 110, 110));
  p.drawText(QRect(shift, top, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, text());

  if (hasFocus()) {
    p.setPen(QPen(QColor(0, 0, 0, 160), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(face.adjusted(3, 3, -3, -3));
  }
}

}  // namespace vitrine
