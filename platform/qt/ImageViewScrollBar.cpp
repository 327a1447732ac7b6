#include "platform/qt/ImageViewScrollBar.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/qt/Connect.h"

namespace vitrine {

namespace {

// The desktop's own scroll bars wait this long before a held arrow or track
// repeats, then repeat at this pace.
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatIntervalMs = 50;

int Whole(float value) { return static_cast<int>(std::lround(value)); }

}  // namespace

ImageViewScrollBar::ImageViewScrollBar(Orientation orientation, QWidget& view)
    : orientation_(orientation), view_(view) {
  Connect(&repeat_, &QTimer::timeout, &view_, [this] { Repeat(); });
}

void ImageViewScrollBar::SetGeometry(const ClipRect& rect) { geometry_ = rect; }

void ImageViewScrollBar::SetAxis(const ScrollAxis& axis) {
  maximum_ = Whole(axis.MaxPosition());
  value_ = std::clamp(Whole(axis.Position()), 0, maximum_);
  pageStep_ = std::max(axis.PageStep(), 1);
}

QStyleOptionSlider ImageViewScrollBar::Option() const {
  QStyleOptionSlider option;
  option.initFrom(&view_);
  // The bar takes no focus and shows no hover of the view as a whole.
  option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
  // The picture does not mirror in right-to-left layouts, so neither do its
  // bars.
  option.direction = Qt::LeftToRight;
  option.rect = QRect(0, 0, geometry_.Width(), geometry_.Height());
  option.orientation = orientation_ == Orientation::Horizontal ? Qt::Horizontal : Qt::Vertical;
  if (orientation_ == Orientation::Horizontal) option.state |= QStyle::State_Horizontal;
  option.minimum = 0;
  option.maximum = maximum_;
  option.sliderPosition = value_;
  option.sliderValue = value_;
  option.singleStep = ScrollAxis::kArrowStep;
  option.pageStep = pageStep_;
  option.upsideDown = false;
  option.subControls = QStyle::SC_All;
  option.activeSubControls = pressed_;
  if (pressed_ != QStyle::SC_None) option.state |= QStyle::State_Sunken;
  return option;
}

const QImage& ImageViewScrollBar::Render(qreal devicePixelRatio) {
  const QSize size(geometry_.Width(), geometry_.Height());
  if (size.isEmpty()) {
    image_ = QImage();
    return image_;
  }
  if (image_.size() != size) image_ = QImage(size, QImage::Format_RGB32);
  // The style draws at one image pixel per view pixel; the ratio is only
  // for the view's painter.
  image_.setDevicePixelRatio(1.0);
  image_.fill(view_.palette().color(QPalette::Button));
  {
    QPainter painter(&image_);
    const QStyleOptionSlider option = Option();
    view_.style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, nullptr);
  }
  image_.setDevicePixelRatio(devicePixelRatio);
  return image_;
}

QStyle::SubControl ImageViewScrollBar::HitTest(ViewPoint p) const {
  if (!geometry_.Contains(p.x, p.y)) return QStyle::SC_None;
  const QStyleOptionSlider option = Option();
  return view_.style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, Local(p), nullptr);
}

ViewPoint ImageViewScrollBar::PartCentre(QStyle::SubControl part) const {
  const QStyleOptionSlider option = Option();
  const QPoint centre = view_.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, nullptr).center();
  return {centre.x() + geometry_.left, centre.y() + geometry_.top};
}

bool ImageViewScrollBar::StepOf(QStyle::SubControl part, ScrollAxis::Step& step) {
  switch (part) {
    case QStyle::SC_ScrollBarSubLine:
      step = ScrollAxis::Step::ArrowBack;
      return true;
    case QStyle::SC_ScrollBarAddLine:
      step = ScrollAxis::Step::ArrowForward;
      return true;
    case QStyle::SC_ScrollBarSubPage:
      step = ScrollAxis::Step::PageBack;
      return true;
    case QStyle::SC_ScrollBarAddPage:
      step = ScrollAxis::Step::PageForward;
      return true;
    default:
      return false;
  }
}

// The whole position that puts the thumb's start `thumbGrabOffset_` before
// `p`, as the desktop's scroll bars map a drag.
int ImageViewScrollBar::ValueAt(ViewPoint p) const {
  const QStyleOptionSlider option = Option();
  QStyle* style = view_.style();
  const QRect groove = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, nullptr);
  const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, nullptr);
  const QPoint local = Local(p);
  const bool horizontal = orientation_ == Orientation::Horizontal;
  const int along = horizontal ? local.x() : local.y();
  const int start = horizontal ? groove.x() : groove.y();
  const int span = horizontal ? groove.width() - thumb.width() : groove.height() - thumb.height();
  return QStyle::sliderValueFromPosition(0, maximum_, along - thumbGrabOffset_ - start, std::max(span, 0));
}

bool ImageViewScrollBar::MousePress(ViewPoint position, Qt::MouseButton button) {
  if (button != Qt::LeftButton || Holding()) return Holding();
  const QStyle::SubControl part = HitTest(position);
  if (part == QStyle::SC_None) return false;
  pressed_ = part;
  lastPosition_ = position;
  if (part == QStyle::SC_ScrollBarSlider) {
    const QStyleOptionSlider option = Option();
    const QRect thumb = view_.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, nullptr);
    const QPoint local = Local(position);
    thumbGrabOffset_ = orientation_ == Orientation::Horizontal ? local.x() - thumb.x() : local.y() - thumb.y();
  } else if (ScrollAxis::Step step; StepOf(part, step)) {
    if (OnStep) OnStep(step);
    repeat_.start(kRepeatDelayMs);
  }
  view_.update();
  return true;
}

bool ImageViewScrollBar::MouseMove(ViewPoint position) {
  if (!Holding()) return false;
  lastPosition_ = position;
  if (pressed_ == QStyle::SC_ScrollBarSlider) {
    const int value = ValueAt(position);
    if (value != value_ && OnDrag) OnDrag(static_cast<float>(value));
  }
  return true;
}

bool ImageViewScrollBar::MouseRelease(ViewPoint position, Qt::MouseButton button) {
  if (!Holding()) return false;
  if (button == Qt::LeftButton) {
    lastPosition_ = position;
    pressed_ = QStyle::SC_None;
    repeat_.stop();
    view_.update();
  }
  return true;
}

void ImageViewScrollBar::Repeat() {
  repeat_.setInterval(kRepeatIntervalMs);
  // A held arrow or track goes on only while the pointer stays on it: the
  // thumb arriving under the pointer ends a track repeat.
  ScrollAxis::Step step;
  if (StepOf(pressed_, step) && HitTest(lastPosition_) == pressed_ && OnStep) OnStep(step);
}

void ImageViewScrollBar::Wheel(int angleDelta) {
  // Lines of the desktop's setting per notch of 120, as the desktop's scroll
  // bars turn; a fine-grained wheel collects eighths until a line is full.
  const int lines = std::max(QApplication::wheelScrollLines(), 1);
  wheelRemainder_ += angleDelta * lines;
  while (std::abs(wheelRemainder_) >= 120) {
    const bool back = wheelRemainder_ > 0;
    wheelRemainder_ += back ? -120 : 120;
    if (OnStep) OnStep(back ? ScrollAxis::Step::ArrowBack : ScrollAxis::Step::ArrowForward);
  }
}

}  // namespace vitrine
