#include "platform/qt/UrlLabel.h"

#include <QMouseEvent>

#include "platform/qt/ErrorBox.h"
#include "platform/shell/ShellExecute.h"

namespace vitrine {

TProUrlLabel::TProUrlLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  ShowColor(UnvisitedColor);
  Opener = [this](const std::string& target) {
    // What the desktop shows when the target cannot be opened is its own.
    ShellExecuteA(static_cast<HWND>(window()->winId()), "open", target.c_str(), nullptr, nullptr, SW_SHOW);
  };
}

QColor TProUrlLabel::CurrentColor() const { return palette().color(QPalette::WindowText); }

void TProUrlLabel::ShowColor(TColor color) { SetVclTextColor(*this, color); }

bool TProUrlLabel::Over(QPoint local) const {
  // The label's rectangle with its right and bottom edges.
  return local.x() >= 0 && local.y() >= 0 && local.x() <= width() && local.y() <= height();
}

void TProUrlLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  ShowColor(PressedColor);
}

void TProUrlLabel::mouseMoveEvent(QMouseEvent* event) {
  // Without a press, entering and leaving change nothing.
  if (!pressed_) return;
  ShowColor(Over(event->position().toPoint()) ? PressedColor : RestingColor());
}

void TProUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool open = pressed_ && Over(event->position().toPoint());
  pressed_ = false;
  if (!open) {
    ShowColor(RestingColor());
    return;
  }
  visited_ = true;
  ShowColor(VisitedColor);
  RunGuarded([this] {
    if (Opener) Opener(Target().toStdString());
  });
}

}  // namespace vitrine
