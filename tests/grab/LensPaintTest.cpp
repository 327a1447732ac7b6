// The lens paint on a back buffer whose pixels name their own positions, so
// every sample shows where it came from.
#include "grab/LensPaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/imageview/Bitmap32Effects.h"
#include "tests/support/ImageViewTestSupport.h"
#include "tests/support/LensReference.h"

namespace vitrine {
namespace {

using testing::ReferenceLens;
using testing::Tag;

constexpr std::uint32_t kBlack = 0xFF000000u;
// The buffer reaches beyond the clip rectangle (the viewport), so a read or
// a write outside it shows.
const ClipRect kClip{0, 0, 600, 500};

// The source pixel of lens picture pixel `i` on one axis when every number
// involved is a binary fraction: the pixel centre, just under a half, taken
// back through the magnification about the lens centre.
int Source(int i, int lensStart, float half, float zoom) {
  const double centre = i + 32767.0 / 65536.0;
  return lensStart + static_cast<int>(std::floor((centre - half) / zoom + half));
}

struct LensCase {
  const char* name;
  FloatRect area;  // view pixels
  float zoom;
  // The picture pixel expected at (x, y); black outside what is filled.
  std::function<std::uint32_t(int x, int y)> expected;
};

std::uint32_t Under(int x, int y) {
  return kClip.Contains(x, y) ? Tag(x, y) : kBlack;  // the clip reads as 0 outside
}

class LensPaint : public ::testing::Test {
 protected:
  LensPaint() : buffer_(testing::TaggedPicture(700, 600)) {}
  Bitmap32 buffer_;
};

TEST_F(LensPaint, MagnifiesAboutTheCentreToTheBit) {
  const LensCase cases[] = {
      {"zoom 1: the view pixels under the lens",
       {200, 150, 328, 278},
       1.0f,
       [](int x, int y) { return Tag(200 + x, 150 + y); }},
      {"zoom 2: 2 x 2 blocks, the centre pixel stays",
       {200, 150, 328, 278},
       2.0f,
       [](int x, int y) { return Tag(232 + x / 2, 182 + y / 2); }},
      {"zoom 0.25: a centred 64-pixel square, 32-pixel black margin",
       {200, 150, 328, 278},
       0.25f,
       [](int x, int y) {
         const bool filled = x >= 32 && x < 96 && y >= 32 && y < 96;
         return filled ? Tag(200 + 4 * x - 191, 150 + 4 * y - 191) : kBlack;
       }},
      {"200 x 50 at zoom 0.5: 37-pixel margins left and right, full height",
       {150, 200, 350, 250},
       0.5f,
       [](int x, int y) { return x >= 37 && x < 163 ? Tag(150 + 2 * x - 100, 200 + 2 * y - 25) : kBlack; }},
      {"partly outside the viewport at zoom 2: black where samples fall outside",
       {540, 400, 668, 528},
       2.0f,
       [](int x, int y) { return Under(572 + x / 2, 432 + y / 2); }},
      {"zoom below 0.0032: the identity, the centre pixels at their own lens coordinates",
       {200, 150, 328, 278},
       0.003f,
       [](int x, int y) { return x >= 63 && x < 65 && y >= 63 && y < 65 ? Tag(x, y) : kBlack; }},
      {"fractional edges round half to even: (100, 52, 180, 102) at zoom 4",
       {100.5f, 51.5f, 180.5f, 101.5f},
       4.0f,
       [](int x, int y) { return Tag(Source(x, 100, 40, 4), Source(y, 52, 25, 4)); }},
  };
  for (const LensCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap32 buffer = buffer_;
    Bitmap32 partial;
    const LensFrame frame = LensFrameOf(c.area);
    ASSERT_TRUE(PaintLens(frame, c.zoom, buffer, kClip, partial));
    ASSERT_EQ(partial.Width(), frame.width);
    ASSERT_EQ(partial.Height(), frame.height);
    for (int y = 0; y < partial.Height(); ++y) {
      for (int x = 0; x < partial.Width(); ++x) ASSERT_EQ(partial.Pixel(x, y), c.expected(x, y)) << x << "," << y;
    }
    // The whole buffer as the rules give it: lens inside the clip, bevel,
    // nothing outside the clip.
    const auto reference = ReferenceLens(c.area, c.zoom, buffer_, kClip);
    EXPECT_TRUE(partial == reference.picture);
    EXPECT_TRUE(buffer == reference.buffer);
    for (int y = 0; y < buffer.Height(); ++y) {
      for (int x = 0; x < buffer.Width(); ++x) {
        if (!kClip.Contains(x, y)) {
          ASSERT_EQ(buffer.Pixel(x, y), Tag(x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(LensPaint, AgreesWithTheReferenceAtOddZoomsAndPlaces) {
  const FloatRect areas[] = {
      {123.25f, 77.75f, 250.4f, 140.6f},
      {-40.5f, 300, 90.5f, 420},
      {500, -20, 640, 90},
      {10, 10, 13, 200},
      {300, 300, 300, 360},  // no width
  };
  const float zooms[] = {0.0001f, 0.003162f, 0.01f, 0.3f, 0.5f, 0.75f, 1.0f, 1.1f, 2.5f, 3.14159f, 17, 100000};
  for (const FloatRect& area : areas) {
    for (const float zoom : zooms) {
      SCOPED_TRACE(::testing::Message() << area.left << "," << area.top << " zoom " << zoom);
      Bitmap32 buffer = buffer_;
      Bitmap32 partial;
      ASSERT_TRUE(PaintLens(LensFrameOf(area), zoom, buffer, kClip, partial));
      const auto reference = ReferenceLens(area, zoom, buffer_, kClip);
      ASSERT_TRUE(partial == reference.picture);
      ASSERT_TRUE(buffer == reference.buffer);
    }
  }
}

TEST_F(LensPaint, FiveBevelRingsLightAboveAndLeftDarkBelowAndRight) {
  Bitmap32 buffer = buffer_;
  Bitmap32 partial;
  ASSERT_TRUE(PaintLens(LensFrameOf({200, 150, 328, 278}), 1.0f, buffer, kClip, partial));
  const std::uint32_t lightAlpha[] = {179, 138, 97, 56, 15};
  const std::uint32_t darkAlpha[] = {89, 68, 48, 28, 7};
  const auto blended = [&](std::uint32_t alpha, std::uint32_t rgb, int x, int y) {
    // Each byte (B·(256 − a) + F·a + 128) >> 8, alpha included.
    const std::uint32_t b = partial.Pixel(x - 200, y - 150);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const std::uint32_t f = shift == 24 ? alpha : (rgb >> shift) & 0xFF;
      out |= (((b >> shift & 0xFF) * (256 - alpha) + f * alpha + 128) >> 8) << shift;
    }
    return out;
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const int x1 = 200 + i;
    const int y1 = 150 + i;
    const int x2 = 328 - i - 1;  // the last column and row of the ring
    const int y2 = 278 - i - 1;
    const auto light = [&](int x, int y) { return blended(lightAlpha[i], 0xFFFFFF, x, y); };
    const auto dark = [&](int x, int y) { return blended(darkAlpha[i], 0, x, y); };
    EXPECT_EQ(buffer.Pixel(260, y1), light(260, y1));
    EXPECT_EQ(buffer.Pixel(260, y2), dark(260, y2));
    EXPECT_EQ(buffer.Pixel(x1, 210), light(x1, 210));
    EXPECT_EQ(buffer.Pixel(x2, 210), dark(x2, 210));
    // Corners take the colour of their row only.
    EXPECT_EQ(buffer.Pixel(x1, y1), light(x1, y1));
    EXPECT_EQ(buffer.Pixel(x2, y1), light(x2, y1));
    EXPECT_EQ(buffer.Pixel(x1, y2), dark(x1, y2));
    EXPECT_EQ(buffer.Pixel(x2, y2), dark(x2, y2));
  }
  // Inside the rings the lens is its picture; the partial image has no bevel.
  EXPECT_EQ(buffer.Pixel(205, 155), partial.Pixel(5, 5));
  EXPECT_EQ(partial.Pixel(0, 0), Tag(200, 150));
  EXPECT_EQ(partial.Pixel(127, 127), Tag(327, 277));
}

TEST_F(LensPaint, APictureBeyondTheBoundLeavesTheBufferAndEmptiesThePartialImage) {
  Bitmap32 buffer = buffer_;
  Bitmap32 partial(3, 2);
  partial.SetPixel(1, 1, 0xFFABCDEFu);
  // 8193 × 8192 × 4 bytes is just over 256 MiB.
  EXPECT_FALSE(PaintLens(LensFrameOf({-4000, -4000, 4193, 4192}), 2, buffer, kClip, partial));
  EXPECT_TRUE(partial.Empty());
  EXPECT_TRUE(buffer == buffer_);
  // 8192 × 8192 is within it.
  const LensFrame largest = LensFrameOf({-4000, -4000, 4192, 4192});
  EXPECT_EQ(largest.width * largest.height * 4, kMaxLensPictureBytes);
  // No height, but wider than any bitmap: edges at both ends of int's range.
  partial.SetSize(3, 2);
  const LensFrame flat = LensFrameOf({-3e9f, 10, 3e9f, 10});
  EXPECT_GT(flat.width, std::int64_t{INT32_MAX});
  EXPECT_FALSE(PaintLens(flat, 2, buffer, kClip, partial));
  EXPECT_TRUE(partial.Empty());
  EXPECT_TRUE(buffer == buffer_);
}

TEST(LensStatusText, RightAlignsEachNumberInFourCharacters) {
  EXPECT_EQ(LensStatusText(128, 128), "Width  128  Height  128");
  EXPECT_EQ(LensStatusText(64, 32), "Width   64  Height   32");
  EXPECT_EQ(LensStatusText(129, 64), "Width  129  Height   64");
  EXPECT_EQ(LensStatusText(12345, 7), "Width 12345  Height    7");
  EXPECT_EQ(LensTooLargeText(17707, 19072), "The lens picture is too large to make: 17707 x 19072");
}

}  // namespace
}  // namespace vitrine
