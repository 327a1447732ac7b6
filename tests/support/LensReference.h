#pragma once

// The magnifying lens computed the slow way, one pixel at a time, straight
// from its rules: what the lens paint must produce bit for bit. Shared by
// the lens tests and the lens benchmark (header only: the benchmarks build
// without the tests).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/ViewCoordinates.h"

namespace vitrine::testing {

struct ReferenceLensResult {
  // The lens picture (the partial image), W × H, opaque.
  Bitmap32 picture;
  // The buffer after the paint: the picture drawn, the bevel on top.
  Bitmap32 buffer;
};

// `area`: the lens's on-screen rectangle in view pixels (floats); `zoom` > 0.
inline ReferenceLensResult ReferenceLens(const FloatRect& area, float zoom, const Bitmap32& buffer,
                                         const ClipRect& clip) {
  using I64 = std::int64_t;
  const auto nearest = [](float v) { return static_cast<I64>(std::nearbyint(v)); };
  const auto fixed = [](float v) { return static_cast<I64>(std::nearbyint(static_cast<double>(v) * 65536.0)); };
  const I64 left = nearest(area.left);
  const I64 top = nearest(area.top);
  const I64 right = nearest(area.right);
  const I64 bottom = nearest(area.bottom);
  const I64 w = std::max<I64>(right - left, 0);
  const I64 h = std::max<I64>(bottom - top, 0);
  const float hw = static_cast<float>(w) / 2;
  const float hh = static_cast<float>(h) / 2;

  // Buffer to picture: x' = x·zoom + tx, y' = y·zoom + ty.
  const float tx = (-static_cast<float>(left) - hw) * zoom + hw;
  const float ty = (-static_cast<float>(top) - hh) * zoom + hh;
  // Its inverse by the adjugate over the determinant zoom², or the identity.
  const float det = zoom * zoom;
  I64 i00 = 65536;
  I64 i11 = 65536;
  I64 i20 = 0;
  I64 i21 = 0;
  if (static_cast<double>(std::fabs(det)) >= 0.00001) {
    i00 = i11 = fixed(zoom / det);
    i20 = fixed(-(zoom * tx) / det);
    i21 = fixed(-(zoom * ty) / det);
  }

  // The sampling rectangle within the clip, mapped, widened to whole pixels.
  float sl = std::max(area.left - hh, static_cast<float>(clip.left));
  float st = std::max(area.top - hw, static_cast<float>(clip.top));
  float sr = std::min(area.right + hh, static_cast<float>(clip.right));
  float sb = std::min(area.bottom + hw, static_cast<float>(clip.bottom));
  if (!(sr > sl && sb > st)) sl = st = sr = sb = 0;
  const I64 fillLeft = std::max<I64>(static_cast<I64>(std::floor(sl * zoom + tx)), 0);
  const I64 fillTop = std::max<I64>(static_cast<I64>(std::floor(st * zoom + ty)), 0);
  const I64 fillRight = std::min<I64>(static_cast<I64>(std::ceil(sr * zoom + tx)), w);
  const I64 fillBottom = std::min<I64>(static_cast<I64>(std::ceil(sb * zoom + ty)), h);

  const auto inClip = [&](I64 x, I64 y) {
    return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
  };
  ReferenceLensResult result{Bitmap32(static_cast<int>(w), static_cast<int>(h)), buffer};
  for (I64 y = 0; y < h; ++y) {
    for (I64 x = 0; x < w; ++x) {
      std::uint32_t pixel = 0;
      if (x >= fillLeft && x < fillRight && y >= fillTop && y < fillBottom) {
        const I64 u = (((x * 65536 + 32767) * i00) >> 16) + i20;
        const I64 v = (((y * 65536 + 32767) * i11) >> 16) + i21;
        if (inClip(u >> 16, v >> 16)) pixel = buffer.Pixel(static_cast<int>(u >> 16), static_cast<int>(v >> 16));
      }
      result.picture.SetPixel(static_cast<int>(x), static_cast<int>(y), pixel | 0xFF000000u);
    }
  }
  for (I64 y = 0; y < h; ++y) {
    for (I64 x = 0; x < w; ++x) {
      if (inClip(left + x, top + y)) {
        result.buffer.SetPixel(static_cast<int>(left + x), static_cast<int>(top + y),
                               result.picture.Pixel(static_cast<int>(x), static_cast<int>(y)));
      }
    }
  }

  const auto blend = [&](I64 x, I64 y, std::uint32_t a, std::uint32_t colour) {
    if (!inClip(x, y)) return;
    const std::uint32_t b = result.buffer.Pixel(static_cast<int>(x), static_cast<int>(y));
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const std::uint32_t bb = (b >> shift) & 0xFF;
      const std::uint32_t ff = shift == 24 ? a : (colour >> shift) & 0xFF;
      out |= (a == 255 ? ff : ((bb * (256 - a) + ff * a + 128) >> 8)) << shift;
    }
    if (a != 0) result.buffer.SetPixel(static_cast<int>(x), static_cast<int>(y), out);
  };
  for (I64 i = 0; i < 5; ++i) {
    const I64 x1 = left + i;
    const I64 y1 = top + i;
    const I64 x2 = right - i;
    const I64 y2 = bottom - i;
    if (x2 <= x1 || y2 <= y1) continue;
    if (x1 >= clip.right || y1 >= clip.bottom || x2 <= clip.left || y2 <= clip.top) continue;
    const I64 c = 35 - 8 * i;
    const auto light = static_cast<std::uint32_t>(std::min<I64>(255, c * 512 / 100));
    const auto dark = static_cast<std::uint32_t>(std::min<I64>(255, c * 255 / 100));
    for (I64 x = x1; x < x2; ++x) blend(x, y1, light, 0xFFFFFF);
    for (I64 x = x1; x < x2; ++x) blend(x, y2 - 1, dark, 0);
    for (I64 y = y1 + 1; y <= y2 - 2; ++y) blend(x1, y, light, 0xFFFFFF);
    for (I64 y = y1 + 1; y <= y2 - 2; ++y) blend(x2 - 1, y, dark, 0);
  }
  return result;
}

}  // namespace vitrine::testing
