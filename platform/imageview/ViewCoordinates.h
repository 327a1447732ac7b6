#pragma once

#include <cmath>
#include <limits>

namespace vitrine {

// Points and rectangles of the image view, one type per coordinate space so a
// bitmap position cannot be passed where a view position is expected.
//
// View pixels: the image view's own widget coordinates, (0, 0) at the
// viewport's top-left corner (the view's top-left corner).
// Bitmap pixels: the picture's pixel grid, (0, 0) at its top-left pixel.

struct ViewPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

struct ViewPointF {
  float x = 0;
  float y = 0;
  friend bool operator==(const ViewPointF&, const ViewPointF&) = default;
};

struct BitmapPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const BitmapPoint&, const BitmapPoint&) = default;
};

struct BitmapPointF {
  float x = 0;
  float y = 0;
  friend bool operator==(const BitmapPointF&, const BitmapPointF&) = default;
};

// An integer rectangle in view pixels, right and bottom exclusive. The back
// buffer's clip rectangle and the picture rectangle are of this kind.
struct ClipRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

// A rectangle of four 32-bit floats (Left, Top, Right, Bottom). Its space
// depends on its use: a layer's location is in bitmap pixels when the layer
// is scaled, in view pixels otherwise.
struct FloatRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  bool Contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const FloatRect&, const FloatRect&) = default;
};

// The nearest integer, ties to the even one (under the default rounding mode,
// which the program never changes).
inline int RoundHalfEven(float value) {
  const float r = std::nearbyint(value);
  // A value beyond int's range (or NaN, from a zero scale) saturates rather
  // than being undefined.
  if (std::isnan(r)) return 0;
  if (r >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// The floor of `value` as an int, saturating like RoundHalfEven.
inline int FloorToInt(float value) {
  const float r = std::floor(value);
  if (std::isnan(r)) return 0;
  if (r >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

}  // namespace vitrine
