#pragma once

#include <QAccessibleWidget>
#include <QPointer>

#include "platform/qt/ImgView32.h"

namespace vitrine {

// The image view as assistive technology meets it: an image whose
// description says the picture's size and the scale mode, and the two
// scroll bars the view draws itself, with their values and their steps.
class ImgView32Accessible final : public QAccessibleWidget, public QAccessibleImageInterface {
 public:
  explicit ImgView32Accessible(TImgView32* view);
  ~ImgView32Accessible() override;

  QString text(QAccessible::Text t) const override;
  int childCount() const override { return 2; }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QString imageDescription() const override;
  QSize imageSize() const override;
  QPoint imagePosition() const override;

 private:
  TImgView32* View() const { return static_cast<TImgView32*>(widget()); }

  // The bars' registered interfaces, made on the first question.
  mutable QAccessible::Id bars_[2] = {0, 0};
};

}  // namespace vitrine
