#include "platform/qt/Panel.h"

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

}  // namespace vitrine
