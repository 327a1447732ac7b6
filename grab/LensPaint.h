#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/AffineTransformation.h"
#include "platform/imageview/ViewCoordinates.h"

namespace vitrine {

// Where the lens is on screen, in view pixels of the back buffer.
struct LensFrame {
  // The lens's location mapped through the view, as floats.
  FloatRect area;
  // `area` with each edge rounded to the nearest integer, ties to even.
  ClipRect pixels;
  // Of `pixels`; never negative. 64-bit: a lens far off screen has edges at
  // both ends of int's range.
  std::int64_t width = 0;
  std::int64_t height = 0;
};

LensFrame LensFrameOf(const FloatRect& viewRect);

// Status panel 1 while the lens is shown: "Width " + F(width) + "  Height "
// + F(height), F right-aligning the number in at least four characters.
std::string LensStatusText(std::int64_t width, std::int64_t height);

// What a partial command says of a lens whose picture could not be made:
// "The lens picture is too large to make: W x H" (view pixels).
std::string LensTooLargeText(std::int64_t width, std::int64_t height);

// The largest lens picture: the picture takes the lens's on-screen size,
// which a small bitmap shown stretched makes as large as it likes.
inline constexpr std::int64_t kMaxLensPictureBytes = std::int64_t{256} << 20;

// Paints the magnifying lens into `buffer` (the view's back buffer, clip
// rectangle `clip`) and leaves its picture, without the bevel, in
// `partialImage`: the view pixels around the lens centre magnified by
// `zoom`, sampled nearest-neighbour in 16.16 fixed point, opaque, black
// where no buffer pixel falls; then a raised bevel five rings deep along
// the lens's edge, on the buffer only.
//
// Returns false, leaving `buffer` untouched and `partialImage` empty, when
// the picture would exceed kMaxLensPictureBytes or cannot be allocated: a
// partial image that is not what the lens shows must not be kept.
bool PaintLens(const LensFrame& frame, float zoom, Bitmap32& buffer, const ClipRect& clip, Bitmap32& partialImage);

// How PaintLens samples: `inverse` maps lens-picture pixels to buffer
// pixels (16.16, for SampleNearest), and only the lens-picture pixels in
// `fill` can receive a sample.
struct LensSampling {
  FixedMatrix inverse;
  ClipRect fill;
};
LensSampling LensSamplingOf(const LensFrame& frame, float zoom, const ClipRect& clip);

// The buffer pixel (view pixels) whose value the lens painted with these
// arguments shows at view pixel `p`, as it was before the lens was drawn:
// none outside the lens or the clip, and where the lens shows black.
std::optional<ViewPoint> LensSourceAt(const LensFrame& frame, float zoom, const ClipRect& clip, ViewPoint p);

}  // namespace vitrine
