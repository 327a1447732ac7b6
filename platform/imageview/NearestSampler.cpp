#include "platform/imageview/NearestSampler.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vitrine {
namespace {

// Wide enough for X·i00 at any bitmap width: X reaches 2^47, an entry 2^31.
__extension__ using Wide = __int128;

std::int64_t FixedMul(std::int64_t a, std::int32_t b) {
  return static_cast<std::int64_t>((static_cast<Wide>(a) * b) >> 16);
}

// The pixel centre of index `i`, in 16.16.
std::int64_t Centre(int i) { return static_cast<std::int64_t>(i) * 65536 + 32767; }

ClipRect Intersect(const ClipRect& a, const ClipRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool Inside(std::int64_t v, int from, int to) { return v >= from && v < to; }

}  // namespace

NearestSource NearestSourceOf(const FixedMatrix& inverse, int x, int y) {
  const auto& i = inverse.m;
  const std::int64_t cx = Centre(x);
  const std::int64_t cy = Centre(y);
  return {(FixedMul(cx, i[0][0]) + FixedMul(cy, i[1][0]) + i[2][0]) >> 16,
          (FixedMul(cx, i[0][1]) + FixedMul(cy, i[1][1]) + i[2][1]) >> 16};
}

void SampleNearest(const Bitmap32& source, const ClipRect& sourceClip, const FixedMatrix& inverse, Bitmap32& target,
                   const ClipRect& fillRect, std::uint32_t orMask) {
  const ClipRect fill = Intersect(fillRect, {0, 0, target.Width(), target.Height()});
  if (fill.Empty()) return;
  const ClipRect clip = Intersect(sourceClip, {0, 0, source.Width(), source.Height()});
  const auto& i = inverse.m;
  const int width = fill.Width();

  if (i[0][1] == 0 && i[1][0] == 0) {
    // Axis-aligned: the source column depends on x alone, the source row on
    // y alone. The columns inside the clip form one run, as U grows (or
    // falls) with x. One int per column: the table is no larger than a row.
    std::vector<int> sourceX(static_cast<std::size_t>(width));
    int runFrom = width;
    int runTo = 0;
    for (int x = 0; x < width; ++x) {
      const std::int64_t sx = (FixedMul(Centre(fill.left + x), i[0][0]) + i[2][0]) >> 16;
      if (Inside(sx, clip.left, clip.right)) {
        sourceX[static_cast<std::size_t>(x)] = static_cast<int>(sx);
        runFrom = std::min(runFrom, x);
        runTo = x + 1;
      }
    }
    if (runFrom >= runTo) runFrom = runTo = 0;
    const int* columns = sourceX.data();
    std::int64_t previousRow = -1;
    for (int y = fill.top; y < fill.bottom; ++y) {
      std::uint32_t* out = target.ScanLine(y) + fill.left;
      const std::int64_t sy = (FixedMul(Centre(y), i[1][1]) + i[2][1]) >> 16;
      if (!Inside(sy, clip.top, clip.bottom) || runFrom == runTo) {
        std::fill(out, out + width, orMask);
        previousRow = -1;
        continue;
      }
      if (sy == previousRow) {
        std::memcpy(out, target.ScanLine(y - 1) + fill.left, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
        continue;
      }
      previousRow = sy;
      const std::uint32_t* in = source.ScanLine(static_cast<int>(sy));
      std::fill(out, out + runFrom, orMask);
      for (int x = runFrom; x < runTo; ++x) out[x] = in[columns[x]] | orMask;
      std::fill(out + runTo, out + width, orMask);
    }
    return;
  }

  // Per column, the X terms of U and V: the same for every row.
  std::vector<std::int64_t> columnU(static_cast<std::size_t>(width));
  std::vector<std::int64_t> columnV(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const std::int64_t cx = Centre(fill.left + x);
    columnU[static_cast<std::size_t>(x)] = FixedMul(cx, i[0][0]);
    columnV[static_cast<std::size_t>(x)] = FixedMul(cx, i[0][1]);
  }
  for (int y = fill.top; y < fill.bottom; ++y) {
    std::uint32_t* out = target.ScanLine(y) + fill.left;
    const std::int64_t cy = Centre(y);
    const std::int64_t rowU = FixedMul(cy, i[1][0]) + i[2][0];
    const std::int64_t rowV = FixedMul(cy, i[1][1]) + i[2][1];
    for (int x = 0; x < width; ++x) {
      const std::int64_t sx = (columnU[static_cast<std::size_t>(x)] + rowU) >> 16;
      const std::int64_t sy = (columnV[static_cast<std::size_t>(x)] + rowV) >> 16;
      const bool inside = Inside(sx, clip.left, clip.right) && Inside(sy, clip.top, clip.bottom);
      out[x] = (inside ? source.ScanLine(static_cast<int>(sy))[sx] : 0u) | orMask;
    }
  }
}

}  // namespace vitrine
