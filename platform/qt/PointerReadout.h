#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QLabel>
#include <QPointF>

namespace vitrine {

// A small text beside the pointer over a widget (its parent): below and to
// the right of it, moved to the other side where it would leave the parent,
// so the pixel under the pointer is never covered. It takes no mouse input:
// the parent keeps every move and its leave.
class PointerReadout final : public QLabel {
  Q_OBJECT

 public:
  explicit PointerReadout(QWidget* parent);

  // Where the pointer is, in the parent's logical coordinates: the next
  // ShowText places the text beside it.
  void SetPointer(QPointF pointer) { pointer_ = pointer; }
  void ShowText(const QString& text);

 private:
  QPointF pointer_;
};

}  // namespace vitrine
