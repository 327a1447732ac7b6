#include "platform/qt/PointerReadout.h"

#include <cmath>

namespace vitrine {
namespace {

// Logical pixels between the pointer's hot spot and the text: clear of the
// arrow the cursor draws.
constexpr int kGap = 16;

}  // namespace

PointerReadout::PointerReadout(QWidget* parent) : QLabel(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  setFrameShape(QFrame::Box);
  setMargin(2);
  hide();
}

void PointerReadout::ShowText(const QString& text) {
  const QPointF pointer = pointer_;
  if (text != this->text()) {
    setText(text);
    adjustSize();
  }
  const QPoint at(static_cast<int>(std::floor(pointer.x())), static_cast<int>(std::floor(pointer.y())));
  int x = at.x() + kGap;
  int y = at.y() + kGap;
  const QWidget* area = parentWidget();
  if (area != nullptr) {
    if (x + width() > area->width()) x = at.x() - kGap - width();
    if (y + height() > area->height()) y = at.y() - kGap - height();
  }
  move(x, y);
  if (!isVisible()) show();
  raise();
}

}  // namespace vitrine
