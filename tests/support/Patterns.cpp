#include "tests/support/Patterns.h"

namespace vitrine::testing {

Bitmap32 Pattern(int width, int height, int seed, std::uint8_t alpha) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.SetPixel(x, y,
                       Color32(static_cast<std::uint8_t>(x * 7 + seed), static_cast<std::uint8_t>(y * 5 + 3 * seed),
                               static_cast<std::uint8_t>((x ^ y) + 11 * seed), alpha));
    }
  }
  return picture;
}

Bitmap32 AlphaPattern(int width, int height, int seed) {
  Bitmap32 picture = Pattern(width, height, seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto alpha = static_cast<std::uint32_t>((x * 37 + y * 11 + seed) & 0xFF);
      picture.SetPixel(x, y, (picture.Pixel(x, y) & 0x00FFFFFFu) | alpha << 24);
    }
  }
  return picture;
}

Bitmap32 As565(const Bitmap32& picture) {
  auto widen = [](std::uint32_t value, int bits) {
    const std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>(((value >> (8 - bits)) * 255 + max / 2) / max);
  };
  Bitmap32 shown(picture.Width(), picture.Height());
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      shown.SetPixel(x, y, Color32(widen((p >> 16) & 0xFF, 5), widen((p >> 8) & 0xFF, 6), widen(p & 0xFF, 5)));
    }
  }
  return shown;
}

Bitmap32 Part(const Bitmap32& picture, int left, int top, int width, int height) {
  Bitmap32 part(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) part.SetPixel(x, y, picture.Pixel(left + x, top + y));
  }
  return part;
}

}  // namespace vitrine::testing
