#pragma once

#include <cstdint>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/ScaleMode.h"
#include "platform/imageview/ViewCoordinates.h"

namespace vitrine {

// Thickness in view pixels (device pixels) of both scroll bars, which are
// always shown along the right and bottom edges of an image view.
inline constexpr int kScrollBarSize = 21;

// Settings of an image view. Alignment is always custom (the picture's place
// comes from the view's own offsets), the over-size margin is always 0 and
// resampling is always nearest-neighbour: the only values the program uses,
// so they are not parameters.
struct ImageViewSettings {
  // Factor of smScale (and smOptimalScaled), bitmap pixels to view pixels.
  float scale = 1.0f;
  // A picture smaller than the viewport is centred on that axis.
  bool centered = true;
  // Fills the viewport outside the picture.
  std::uint32_t backgroundColor = Color32(240, 240, 240);
};

// One scroll bar's model, in view pixels: the content's extent (range), the
// visible part of it (window) and the position of the window's start.
class ScrollAxis {
 public:
  static constexpr int kArrowStep = 8;

  // What a click on the bar asks for: an arrow (kArrowStep) or the track
  // beside the thumb (one window), back towards 0 or forward.
  enum class Step { ArrowBack, ArrowForward, PageBack, PageForward };

  int Range() const { return range_; }
  int Window() const { return window_; }
  // A click on the track beside the thumb moves by one window.
  int PageStep() const { return window_; }
  float Position() const { return position_; }
  // The largest position: range − window, 0 when the range fits the window.
  float MaxPosition() const { return range_ > window_ ? static_cast<float>(range_ - window_) : 0.0f; }

  // Sets range and window (negative values count as 0). When either
  // changes, the point at the middle of the window keeps its relative place
  // in the range, then the position is brought within bounds.
  void SetRangeAndWindow(int range, int window);
  // Clamped to [0, MaxPosition()].
  void SetPosition(float position);
  // Moves from the float position by `step`, clamped: a centred position
  // such as 236.5 keeps its half, so the shown row still follows the
  // rounding rule after arrow and page clicks.
  void StepBy(Step step);

 private:
  int range_ = 0;
  int window_ = 0;
  float position_ = 0;
};

// The view's mapping between bitmap pixels and view pixels: a bitmap point
// (x, y) shows at view point (x × scaleX + offsetX, y × scaleY + offsetY).
// For an empty picture it is the identity.
struct ViewMapping {
  // View pixels per bitmap pixel.
  float scaleX = 1;
  float scaleY = 1;
  // View position of the bitmap's top-left corner: the picture rectangle's
  // Left and Top, whole numbers.
  float offsetX = 0;
  float offsetY = 0;

  // The bitmap pixel that view pixel `p` belongs to:
  // ⌊(x − offsetX) × (1 / scaleX)⌋ with the reciprocal as a 32-bit float.
  // May lie outside the bitmap. Saturates instead of overflowing (a zero
  // scale, when the view has no room, gives an infinite reciprocal).
  BitmapPoint ViewToBitmap(ViewPoint p) const;
  // The same without the floor, for fractional positions (dragging).
  BitmapPointF ViewToBitmap(ViewPointF p) const;
  ViewPointF BitmapToView(BitmapPointF p) const;
  // A rectangle in bitmap pixels mapped edge by edge into view pixels.
  FloatRect BitmapToView(const FloatRect& bitmapRect) const;

  friend bool operator==(const ViewMapping&, const ViewMapping&) = default;
};

// Sizing, placement and scrolling of an image view's picture, computed from
// plain values: the view's size, the picture's size, the scale mode and the
// two scroll positions. Every setter re-lays out at once.
class ImageViewLayout {
 public:
  explicit ImageViewLayout(ImageViewSettings settings = {}) : settings_(settings) {}

  // The whole view, scroll bars included, in view pixels. Scroll positions
  // keep the viewport's middle on the same relative point of the picture.
  void SetViewSize(int width, int height);
  // The picture's size in bitmap pixels. Always scrolls to the bitmap's
  // middle afterwards, as after choosing a mode.
  void SetBitmapSize(int width, int height);
  // Stores the mode, re-lays out and scrolls to the bitmap's middle, also
  // when `mode` is the current one.
  void SetScaleMode(ScaleMode mode);
  // Scroll positions in view pixels, each clamped to its bar's bounds.
  void SetScrollPosition(float x, float y);
  void SetScrollX(float x);
  void SetScrollY(float y);
  // An arrow or track click on one bar, from its float position.
  void StepScrollX(ScrollAxis::Step step);
  void StepScrollY(ScrollAxis::Step step);
  // Brings the bitmap's middle to the viewport's middle:
  // px = (bw div 2) × Scale − vw / 2, likewise for y, each clamped.
  void ScrollToCenter();
  // Has no effect on the layout, only on painting.
  void SetBackgroundColor(std::uint32_t color) { settings_.backgroundColor = color; }

  const ImageViewSettings& Settings() const { return settings_; }
  ScaleMode Mode() const { return mode_; }
  int ViewWidth() const { return viewWidth_; }
  int ViewHeight() const { return viewHeight_; }
  // The view less its scroll bars (vw, vh), never negative.
  int ViewportWidth() const { return viewportWidth_; }
  int ViewportHeight() const { return viewportHeight_; }
  // (0, 0, vw, vh): the back buffer's clip rectangle.
  ClipRect Viewport() const { return {0, 0, viewportWidth_, viewportHeight_}; }
  int BitmapWidth() const { return bitmapWidth_; }
  int BitmapHeight() const { return bitmapHeight_; }
  // The picture's displayed size w × h in view pixels.
  int DisplayedWidth() const { return displayedWidth_; }
  int DisplayedHeight() const { return displayedHeight_; }
  // The float offsets ox, oy before rounding, in view pixels.
  float OffsetX() const { return offsetX_; }
  float OffsetY() const { return offsetY_; }
  const ScrollAxis& HorizontalScroll() const { return horizontal_; }
  const ScrollAxis& VerticalScroll() const { return vertical_; }
  // (n(ox), n(oy), n(ox) + w, n(oy) + h) in view pixels, n rounding half to
  // even. May reach beyond the viewport.
  ClipRect PictureRect() const;
  ViewMapping Mapping() const;

 private:
  void Relayout(bool scrollToCenter);
  void UpdateDisplayedSize();
  void Place();

  ImageViewSettings settings_;
  ScaleMode mode_ = ScaleMode::smScale;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
  int viewportWidth_ = 0;
  int viewportHeight_ = 0;
  int bitmapWidth_ = 0;
  int bitmapHeight_ = 0;
  int displayedWidth_ = 0;
  int displayedHeight_ = 0;
  float offsetX_ = 0;
  float offsetY_ = 0;
  ScrollAxis horizontal_;
  ScrollAxis vertical_;
};

}  // namespace vitrine
