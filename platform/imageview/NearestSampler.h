#pragma once

#include <cstdint>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/AffineTransformation.h"
#include "platform/imageview/ViewCoordinates.h"

namespace vitrine {

// Fills the pixels of `target` inside `fill` (target pixels) by
// nearest-neighbour sampling of `source` through `inverse`, which maps
// target pixels to source pixels in 16.16 fixed point on row vectors.
//
// Target pixel (x, y) is taken at its centre, just under one half:
// X = x·65536 + 32767 and Y = y·65536 + 32767; then
// U = fm(X, i00) + fm(Y, i10) + i20 and V = fm(X, i01) + fm(Y, i11) + i21,
// with fm(a, b) = (a·b) >> 16, and the source pixel is (U >> 16, V >> 16),
// every shift arithmetic (a floor). A source pixel outside `sourceClip`
// reads as 0. Every written pixel is ORed with `orMask`.
//
// `fill` is clipped to `target` and `sourceClip` to `source`. Whole rows:
// an axis-aligned map (i01 = i10 = 0) reads one source row per target row
// and copies a target row that samples the same source row as the one above.
// Its working memory (no more than one target row for an axis-aligned map)
// is taken before any pixel is written: a std::bad_alloc leaves `target`
// as it was.
void SampleNearest(const Bitmap32& source, const ClipRect& sourceClip, const FixedMatrix& inverse, Bitmap32& target,
                   const ClipRect& fill, std::uint32_t orMask = 0);

// The source pixel SampleNearest reads for target pixel (x, y), before the
// clip: (U >> 16, V >> 16) as SampleNearest computes them.
struct NearestSource {
  std::int64_t x = 0;
  std::int64_t y = 0;
};
NearestSource NearestSourceOf(const FixedMatrix& inverse, int x, int y);

}  // namespace vitrine
