#pragma once

// Pictures with known pixels, drawn into test windows and looked for again
// in what a grab gives back.

#include <cstdint>

#include "platform/base/Bitmap32.h"

namespace vitrine::testing {

// A picture no two neighbouring pixels of which are alike; `seed` tells
// pictures apart.
Bitmap32 Pattern(int width, int height, int seed, std::uint8_t alpha = 255);

// Pattern(width, height, seed) with an alpha of its own in every pixel,
// from 0 to 255, no two neighbours alike.
Bitmap32 AlphaPattern(int width, int height, int seed);

// What a screen of depth 16 (red 5, green 6, blue 5 bits) shows of
// `picture`, each channel widened back to 8 bits.
Bitmap32 As565(const Bitmap32& picture);

// The width x height pixels of `picture` from (left, top) on.
Bitmap32 Part(const Bitmap32& picture, int left, int top, int width, int height);

}  // namespace vitrine::testing
