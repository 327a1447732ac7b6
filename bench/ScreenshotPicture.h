#pragma once

#include <cstdint>

#include "platform/base/Bitmap32.h"

namespace vitrine::bench {

// A picture shaped like a screenshot: a dark title strip, flat panels,
// rows of text-like strokes and a photograph (smooth gradients with
// grain). The same for the same size.
inline Bitmap32 ScreenshotPicture(int width, int height) {
  Bitmap32 picture(width, height);
  std::uint32_t seed = 12345;
  const auto grain = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 28) - 8;  // -8 .. 7
  };
  const int photoRight = width * 3 / 10;
  const int photoBottom = height * 7 / 10;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      int r = 250;
      int g = 250;
      int b = 250;
      if (y < 60) {
        r = 40, g = 44, b = 52;
      } else if (x < photoRight && y < photoBottom) {
        const int n = grain();
        r = x * 255 / photoRight + n;
        g = y * 255 / photoBottom + n;
        b = (x + y) * 255 / (photoRight + photoBottom) + n;
      } else if (x > width - 300) {
        r = 230, g = 233, b = 238;
      } else if ((y / 18) % 2 == 0 && (x * 7 + y * 3) % 11 < 3 && (x / 9) % 7 != 0) {
        r = 20, g = 20, b = 20;
      }
      const auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      row[x] = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
    }
  }
  return picture;
}

}  // namespace vitrine::bench
