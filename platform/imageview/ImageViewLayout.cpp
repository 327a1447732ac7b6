#include "platform/imageview/ImageViewLayout.h"

#include <algorithm>

namespace vitrine {

void ScrollAxis::SetRangeAndWindow(int range, int window) {
  range = std::max(range, 0);
  window = std::max(window, 0);
  // Recomputing an unchanged axis would let float rounding creep into the
  // position on every re-layout.
  if (range == range_ && window == window_) return;
  if (window < range) {
    const float middle = (window_ < range_ && range_ > 0)
                             ? (static_cast<float>(window_) / 2.0f + position_) / static_cast<float>(range_)
                             : 0.5f;
    position_ = static_cast<float>(range) * middle - static_cast<float>(window) / 2.0f;
  }
  range_ = range;
  window_ = window;
  SetPosition(position_);
}

void ScrollAxis::SetPosition(float position) {
  // NaN cannot come from the layout, but would stick forever if it did.
  if (!(position > 0.0f)) position = 0.0f;
  position_ = std::min(position, MaxPosition());
}

void ScrollAxis::StepBy(Step step) {
  const auto window = static_cast<float>(window_);
  switch (step) {
    case Step::ArrowBack:
      SetPosition(position_ - static_cast<float>(kArrowStep));
      break;
    case Step::ArrowForward:
      SetPosition(position_ + static_cast<float>(kArrowStep));
      break;
    case Step::PageBack:
      SetPosition(position_ - window);
      break;
    case Step::PageForward:
      SetPosition(position_ + window);
      break;
  }
}

BitmapPoint ViewMapping::ViewToBitmap(ViewPoint p) const {
  const float rX = 1.0f / scaleX;
  const float rY = 1.0f / scaleY;
  return {FloorToInt((static_cast<float>(p.x) - offsetX) * rX), FloorToInt((static_cast<float>(p.y) - offsetY) * rY)};
}

BitmapPointF ViewMapping::ViewToBitmap(ViewPointF p) const {
  const float rX = 1.0f / scaleX;
  const float rY = 1.0f / scaleY;
  return {(p.x - offsetX) * rX, (p.y - offsetY) * rY};
}

ViewPointF ViewMapping::BitmapToView(BitmapPointF p) const { return {p.x * scaleX + offsetX, p.y * scaleY + offsetY}; }

FloatRect ViewMapping::BitmapToView(const FloatRect& r) const {
  return {r.left * scaleX + offsetX, r.top * scaleY + offsetY, r.right * scaleX + offsetX, r.bottom * scaleY + offsetY};
}

void ImageViewLayout::SetViewSize(int width, int height) {
  viewWidth_ = std::max(width, 0);
  viewHeight_ = std::max(height, 0);
  viewportWidth_ = std::max(viewWidth_ - kScrollBarSize, 0);
  viewportHeight_ = std::max(viewHeight_ - kScrollBarSize, 0);
  Relayout(false);
}

void ImageViewLayout::SetBitmapSize(int width, int height) {
  bitmapWidth_ = std::max(width, 0);
  bitmapHeight_ = std::max(height, 0);
  Relayout(true);
}

void ImageViewLayout::SetScaleMode(ScaleMode mode) {
  mode_ = mode;
  Relayout(true);
}

void ImageViewLayout::SetScrollPosition(float x, float y) {
  horizontal_.SetPosition(x);
  vertical_.SetPosition(y);
  Place();
}

void ImageViewLayout::SetScrollX(float x) { SetScrollPosition(x, vertical_.Position()); }

void ImageViewLayout::SetScrollY(float y) { SetScrollPosition(horizontal_.Position(), y); }

void ImageViewLayout::StepScrollX(ScrollAxis::Step step) {
  horizontal_.StepBy(step);
  Place();
}

void ImageViewLayout::StepScrollY(ScrollAxis::Step step) {
  vertical_.StepBy(step);
  Place();
}

void ImageViewLayout::ScrollToCenter() {
  const float x = static_cast<float>(bitmapWidth_ / 2) * settings_.scale - static_cast<float>(viewportWidth_) / 2.0f;
  const float y = static_cast<float>(bitmapHeight_ / 2) * settings_.scale - static_cast<float>(viewportHeight_) / 2.0f;
  SetScrollPosition(x, y);
}

ClipRect ImageViewLayout::PictureRect() const {
  const int left = RoundHalfEven(offsetX_);
  const int top = RoundHalfEven(offsetY_);
  return {left, top, left + displayedWidth_, top + displayedHeight_};
}

ViewMapping ImageViewLayout::Mapping() const {
  if (bitmapWidth_ == 0 || bitmapHeight_ == 0) return {};
  const ClipRect picture = PictureRect();
  return {static_cast<float>(displayedWidth_) / static_cast<float>(bitmapWidth_),
          static_cast<float>(displayedHeight_) / static_cast<float>(bitmapHeight_), static_cast<float>(picture.left),
          static_cast<float>(picture.top)};
}

void ImageViewLayout::Relayout(bool scrollToCenter) {
  UpdateDisplayedSize();
  horizontal_.SetRangeAndWindow(displayedWidth_, viewportWidth_);
  vertical_.SetRangeAndWindow(displayedHeight_, viewportHeight_);
  Place();
  if (scrollToCenter) ScrollToCenter();
}

void ImageViewLayout::UpdateDisplayedSize() {
  const int bw = bitmapWidth_;
  const int bh = bitmapHeight_;
  const int vw = viewportWidth_;
  const int vh = viewportHeight_;
  int w = 0;
  int h = 0;
  if (bw > 0 && bh > 0 && viewWidth_ > 0 && viewHeight_ > 0) {
    const auto scaled = [this](int size) { return RoundHalfEven(static_cast<float>(size) * settings_.scale); };
    // Fits the picture into the viewport keeping its aspect ratio.
    const auto resize = [&] {
      const float sx = static_cast<float>(vw) / static_cast<float>(bw);
      const float sy = static_cast<float>(vh) / static_cast<float>(bh);
      if (sx >= sy) {
        w = RoundHalfEven(sy * static_cast<float>(bw));
        h = vh;
      } else {
        w = vw;
        h = RoundHalfEven(static_cast<float>(bh) * sx);
      }
    };
    switch (mode_) {
      case ScaleMode::smNormal:
        w = bw;
        h = bh;
        break;
      case ScaleMode::smStretch:
        w = vw;
        h = vh;
        break;
      case ScaleMode::smScale:
        w = scaled(bw);
        h = scaled(bh);
        break;
      case ScaleMode::smResize:
        resize();
        break;
      case ScaleMode::smOptimal:
        if (bw <= vw && bh <= vh) {
          w = bw;
          h = bh;
        } else {
          resize();
        }
        break;
      case ScaleMode::smOptimalScaled:
        w = scaled(bw);
        h = scaled(bh);
        if (w > vw || h > vh) resize();
        break;
    }
  }
  displayedWidth_ = std::max(w, 0);
  displayedHeight_ = std::max(h, 0);
}

void ImageViewLayout::Place() {
  // An odd difference leaves a half here, which PictureRect takes to the
  // even neighbour.
  const auto place = [this](int displayed, int window, const ScrollAxis& axis) {
    if (settings_.centered && displayed < window) return static_cast<float>(window - displayed) / 2.0f;
    return -axis.Position();
  };
  offsetX_ = place(displayedWidth_, viewportWidth_, horizontal_);
  offsetY_ = place(displayedHeight_, viewportHeight_, vertical_);
}

}  // namespace vitrine
