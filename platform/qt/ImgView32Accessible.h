#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QAccessibleWidget>
#include <QPointer>

#include "platform/qt/ImgView32.h"

namespace vitrine {

// The image view as assistive technology meets it: an image whose
// description says the picture's size and the scale mode, with as children
// the two scroll bars the view draws itself (their values and their steps)
// and, after them, the controls shown over the picture (the grab's notice)
// while they are shown.
class ImgView32Accessible final : public QAccessibleWidget, public QAccessibleImageInterface {
 public:
  explicit ImgView32Accessible(TImgView32* view);
  ~ImgView32Accessible() override;

  QString text(QAccessible::Text t) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QString imageDescription() const override;
  QSize imageSize() const override;
  QPoint imagePosition() const override;

 private:
  TImgView32* View() const { return static_cast<TImgView32*>(widget()); }
  // The child widgets shown over the picture, in the order of their making.
  QList<QWidget*> ShownControls() const;

  // The bars' registered interfaces, made on the first question.
  mutable QAccessible::Id bars_[2] = {0, 0};
};

}  // namespace vitrine
