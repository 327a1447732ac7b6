#include "platform/qt/Panel.h"

#include <QPainter>

namespace vitrine {

Panel::Panel(QWidget* parent, TColor color) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  SetVclColors(*this, color);
  QPalette p = palette();
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Dark, VclColor(clBtnShadow));
  setPalette(p);
}

void Panel::SetBorder(Border border) {
  setFrameStyle(border == Border::SingleLine ? (QFrame::Box | QFrame::Plain) : (QFrame::Panel | QFrame::Raised));
}

void Panel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void Panel::SetColors(TColor background, TColor text) {
  QPalette p = palette();
  p.setColor(QPalette::Window, VclColor(background));
  p.setColor(QPalette::WindowText, VclColor(text));
  setPalette(p);
}

QColor Panel::Color() const { return palette().color(QPalette::Window); }
QColor Panel::FontColor() const { return palette().color(QPalette::WindowText); }

void Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(FontColor());
  painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

}  // namespace vitrine
