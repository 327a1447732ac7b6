#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QWidget>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/GrabTarget.h"

namespace vitrine {

// The plain image control: shows its picture at the top-left corner, one
// picture pixel to one view pixel, without stretching or centring; where it
// has no picture it draws nothing, so what lies below shows through.
//
// As a grab target its size is the control's own: the grab asks for the
// client size, and a control placed by a layout keeps the size the layout
// gives it. The picture is then made on demand at that size.
class TImage final : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // The picture, in bitmap pixels; empty until the first grab.
  const Bitmap32& Picture() const { return picture_; }
  void SetPicture(const Bitmap32& picture);

  // The control as the grab sees it.
  GrabTarget& AsGrabTarget() { return target_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Target final : public GrabTarget {
   public:
    explicit Target(TImage& image) : image_(image) {}
    void Clear() override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    int Width() const override;
    int Height() const override;
    Bitmap32& Surface() override;
    void Changed() override;

   private:
    TImage& image_;
  };

  Bitmap32 picture_;
  Target target_{*this};
};

}  // namespace vitrine
