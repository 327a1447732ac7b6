#pragma once

#include <cstdint>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/ViewCoordinates.h"

namespace vitrine {

// `color` blended into `pixel` by the colour's own alpha a (its top byte),
// each of the four bytes (blue, green, red, alpha) on its own: unchanged
// when a is 0, `color` when a is 255, otherwise
// (pixel·(256 − a) + color·a + 128) >> 8.
constexpr std::uint32_t BlendPixel(std::uint32_t color, std::uint32_t pixel) {
  const std::uint64_t a = color >> 24;
  if (a == 0) return pixel;
  if (a == 255) return color;
  // The four bytes side by side in 16-bit lanes: no lane passes
  // 255·256 + 128, so all four are computed at once.
  const auto spread = [](std::uint32_t v) {
    return (std::uint64_t{v} & 0xFFu) | (std::uint64_t{v} & 0xFF00u) << 8 | (std::uint64_t{v} & 0xFF0000u) << 16 |
           (std::uint64_t{v} & 0xFF000000u) << 24;
  };
  const std::uint64_t lanes =
      ((spread(pixel) * (256 - a) + spread(color) * a + 0x0080008000800080u) >> 8) & 0x00FF00FF00FF00FFu;
  return static_cast<std::uint32_t>((lanes & 0xFFu) | (lanes >> 8 & 0xFF00u) | (lanes >> 16 & 0xFF0000u) |
                                    (lanes >> 24 & 0xFF000000u));
}

// Blends `color` into the pixels (x1..x2, y) or (x, y1..y2), both ends
// included, as far as they lie inside `clip` (and the bitmap).
void BlendHorizontalLine(Bitmap32& bitmap, int x1, int x2, int y, std::uint32_t color, const ClipRect& clip);
void BlendVerticalLine(Bitmap32& bitmap, int x, int y1, int y2, std::uint32_t color, const ClipRect& clip);

// What the caller knows of a source's alpha.
enum class SourceAlpha : std::uint8_t {
  Mixed,
  // Every pixel has alpha 255: the blend is a copy.
  Opaque,
};

// Draws `source` onto `target` with its top-left corner at (x, y), each
// pixel blended by its alpha as BlendPixel does (master alpha 255), inside
// `clip` (and the target). Opaque rows are copied whole.
void DrawBlend(Bitmap32& target, int x, int y, const Bitmap32& source, const ClipRect& clip,
               SourceAlpha alpha = SourceAlpha::Mixed);

// A raised look on the border of `rect` (right and bottom exclusive) with
// `contrast` > 0: white of alpha min(255, contrast·512 div 100) blended into
// the top row and then the left column (below the top row, above the bottom
// one), black of alpha min(255, contrast·255 div 100) into the bottom row and
// the right column. Nothing when `rect` is empty or wholly outside `clip`.
void RaiseRectangle(Bitmap32& bitmap, const ClipRect& rect, int contrast, const ClipRect& clip);

}  // namespace vitrine
