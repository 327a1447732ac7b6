#pragma once

#include <cstdint>

#include "platform/base/Bitmap32.h"

namespace vitrine::testing {

// A view whose viewport is 524 × 564 once the 21-pixel scroll bars are off.
inline constexpr int kViewWidth = 545;
inline constexpr int kViewHeight = 585;
inline constexpr int kViewportWidth = 524;
inline constexpr int kViewportHeight = 564;

// A pixel value that names its own position, so a misplaced copy shows. The
// top byte stays 0xFF so it never equals a background colour, and alpha
// survives an RGB32 round trip.
inline std::uint32_t Tag(int x, int y) {
  return 0xFF000000u | (static_cast<std::uint32_t>(y & 0xFFF) << 12) | static_cast<std::uint32_t>(x & 0xFFF);
}

inline Bitmap32 TaggedPicture(int width, int height) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, Tag(x, y));
  }
  return picture;
}

}  // namespace vitrine::testing
