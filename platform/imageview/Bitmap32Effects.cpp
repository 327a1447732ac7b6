#include "platform/imageview/Bitmap32Effects.h"

#include <algorithm>
#include <cstring>

namespace vitrine {
namespace {

ClipRect Bounded(const ClipRect& clip, const Bitmap32& bitmap) {
  return {std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, bitmap.Width()),
          std::min(clip.bottom, bitmap.Height())};
}

}  // namespace

void BlendHorizontalLine(Bitmap32& bitmap, int x1, int x2, int y, std::uint32_t color, const ClipRect& clip) {
  const ClipRect c = Bounded(clip, bitmap);
  if (y < c.top || y >= c.bottom) return;
  std::uint32_t* row = bitmap.ScanLine(y);
  for (int x = std::max(x1, c.left); x <= std::min(x2, c.right - 1); ++x) row[x] = BlendPixel(color, row[x]);
}

void BlendVerticalLine(Bitmap32& bitmap, int x, int y1, int y2, std::uint32_t color, const ClipRect& clip) {
  const ClipRect c = Bounded(clip, bitmap);
  if (x < c.left || x >= c.right) return;
  for (int y = std::max(y1, c.top); y <= std::min(y2, c.bottom - 1); ++y) {
    std::uint32_t& pixel = bitmap.ScanLine(y)[x];
    pixel = BlendPixel(color, pixel);
  }
}

void DrawBlend(Bitmap32& target, int x, int y, const Bitmap32& source, const ClipRect& clip, SourceAlpha alpha) {
  const ClipRect c = Bounded(clip, target);
  // In target pixels, as 64-bit values: a lens far off screen has corners
  // beyond int's range.
  const std::int64_t left = std::max<std::int64_t>(x, c.left);
  const std::int64_t top = std::max<std::int64_t>(y, c.top);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + source.Width(), c.right);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + source.Height(), c.bottom);
  if (right <= left || bottom <= top) return;
  const auto count = static_cast<std::size_t>(right - left);
  for (auto ty = static_cast<int>(top); ty < bottom; ++ty) {
    const std::uint32_t* in = source.ScanLine(ty - y) + (left - x);
    std::uint32_t* out = target.ScanLine(ty) + left;
    std::uint32_t all = 0xFFFFFFFFu;
    if (alpha == SourceAlpha::Mixed) {
      for (std::size_t i = 0; i < count; ++i) all &= in[i];
    }
    if ((all >> 24) == 0xFFu) {
      std::memcpy(out, in, count * sizeof(std::uint32_t));
    } else {
      for (std::size_t i = 0; i < count; ++i) out[i] = BlendPixel(in[i], out[i]);
    }
  }
}

void RaiseRectangle(Bitmap32& bitmap, const ClipRect& rect, int contrast, const ClipRect& clip) {
  if (rect.Empty()) return;
  if (rect.left >= clip.right || rect.top >= clip.bottom || rect.right <= clip.left || rect.bottom <= clip.top) return;
  const auto alpha = [](int value) { return static_cast<std::uint32_t>(std::clamp(value, 0, 255)) << 24; };
  const std::uint32_t light = alpha(contrast * 512 / 100) | 0x00FFFFFFu;
  const std::uint32_t dark = alpha(contrast * 255 / 100);
  BlendHorizontalLine(bitmap, rect.left, rect.right - 1, rect.top, light, clip);
  BlendHorizontalLine(bitmap, rect.left, rect.right - 1, rect.bottom - 1, dark, clip);
  BlendVerticalLine(bitmap, rect.left, rect.top + 1, rect.bottom - 2, light, clip);
  BlendVerticalLine(bitmap, rect.right - 1, rect.top + 1, rect.bottom - 2, dark, clip);
}

}  // namespace vitrine
