#pragma once

#include <QImage>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/ViewCoordinates.h"

class QWidget;

namespace vitrine {

// One scroll bar of the image view. It is no widget of its own: a widget's
// place and size are whole logical pixels, and at device pixel ratios such
// as 1.25 or 2 no whole logical size is 21 device pixels. The view paints
// the bar into its device-pixel picture, in the widget style's look, and
// hands it the mouse events that fall on it.
//
// Arrow and track clicks ask for a step from the view's float position
// (OnStep), so a centred half pixel survives them; only a thumb drag asks
// for a whole position (OnDrag). A right click is left to the view, whose
// window opens its own pop-up menu.
class ImageViewScrollBar {
 public:
  enum class Orientation { Horizontal, Vertical };

  // `view` gives the style, palette and state the bar is drawn with.
  ImageViewScrollBar(Orientation orientation, QWidget& view);

  Orientation GetOrientation() const { return orientation_; }

  // Where the bar lies in the view, in view pixels.
  void SetGeometry(const ClipRect& rect);
  const ClipRect& Geometry() const { return geometry_; }
  // The axis the bar shows and moves.
  void SetAxis(const ScrollAxis& axis);

  // The bar as it looks now, Geometry()-sized, one image pixel per view
  // pixel; `devicePixelRatio` is stamped on the image so that Qt draws it
  // unscaled.
  const QImage& Render(qreal devicePixelRatio);

  // Mouse events in view pixels. A left press on the bar is the bar's
  // (true); so are the moves and the release that follow it.
  bool MousePress(ViewPoint position, Qt::MouseButton button);
  bool MouseMove(ViewPoint position);
  bool MouseRelease(ViewPoint position, Qt::MouseButton button);
  // A wheel turn over the bar, in Qt's eighths of a degree (positive: away
  // from the user, towards 0): the desktop's lines per notch, each an arrow
  // step.
  void Wheel(int angleDelta);
  bool Holding() const { return pressed_ != QStyle::SC_None; }

  // The centre of one of the bar's parts (an arrow, the thumb, a track
  // side) in view pixels: where a click through the window system hits it.
  ViewPoint PartCentre(QStyle::SubControl part) const;

  // What the bar shows, for assistive technology: the whole position, its
  // largest value and a page's length.
  int Value() const { return value_; }
  int Maximum() const { return maximum_; }
  int PageStep() const { return pageStep_; }
  // A step or a whole position asked for from outside the mouse (assistive
  // technology), as an arrow click or a thumb drag asks.
  void Step(ScrollAxis::Step step) const {
    if (OnStep) OnStep(step);
  }
  void MoveTo(int value) const {
    if (OnDrag) OnDrag(static_cast<float>(std::clamp(value, 0, maximum_)));
  }

  std::function<void(ScrollAxis::Step)> OnStep;
  // The thumb was dragged to this whole position.
  std::function<void(float)> OnDrag;

 private:
  QStyleOptionSlider Option() const;
  QPoint Local(ViewPoint p) const { return {p.x - geometry_.left, p.y - geometry_.top}; }
  QStyle::SubControl HitTest(ViewPoint p) const;
  // The step a press on `part` repeats; false for the thumb and the groove.
  static bool StepOf(QStyle::SubControl part, ScrollAxis::Step& step);
  int ValueAt(ViewPoint p) const;
  void Repeat();

  Orientation orientation_;
  QWidget& view_;
  ClipRect geometry_;
  int maximum_ = 0;
  int value_ = 0;
  int pageStep_ = 0;
  QImage image_;

  QStyle::SubControl pressed_ = QStyle::SC_None;
  ViewPoint lastPosition_;
  int thumbGrabOffset_ = 0;  // from the thumb's start to the press, along the bar
  QTimer repeat_;
  int wheelRemainder_ = 0;
};

}  // namespace vitrine
