// The affine map, the fixed-point nearest sampler and the blend helpers that
// the image-area lens is built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/imageview/AffineTransformation.h"
#include "platform/imageview/Bitmap32Effects.h"
#include "platform/imageview/NearestSampler.h"
#include "tests/support/ImageViewTestSupport.h"

namespace vitrine {
namespace {

using testing::Tag;

FloatMatrix Matrix(float a, float b, float c, float d, float e, float f) {
  FloatMatrix m;
  m.m = {{{a, b, 0}, {c, d, 0}, {e, f, 1}}};
  return m;
}

TEST(AffineTransformation, StepsApplyInOrderOnRowVectors) {
  // The lens's chain: each float entry equals its closed form bit for bit.
  for (const float z : {1.0f, 2.0f, 0.25f, 0.3f, 7.77f}) {
    SCOPED_TRACE(z);
    const float left = 37;
    const float top = -5;
    const float hw = 64.5f;
    const float hh = 25;
    AffineTransformation t;
    t.Translate(-left, -top);
    t.Translate(-hw, -hh);
    t.Scale(z, z);
    t.Translate(hw, hh);
    const float tx = (-left - hw) * z + hw;
    const float ty = (-top - hh) * z + hh;
    EXPECT_EQ(t.Matrix(), Matrix(z, 0, 0, z, tx, ty));
    const ViewPointF p = t.Transform({100, 10});
    EXPECT_EQ(p.x, 100 * z + tx);
    EXPECT_EQ(p.y, 10 * z + ty);
  }
  // A mirror flips the box's corners.
  AffineTransformation mirror;
  mirror.Scale(-1, 2);
  EXPECT_EQ(mirror.TransformedBounds({1, 2, 3, 4}), (FloatRect{-3, 4, -1, 8}));
}

TEST(AffineTransformation, InverseByAdjugateOrIdentityWhenNearlySingular) {
  const FloatMatrix m = Matrix(0.8f, 0.6f, -1.2f, 1.6f, 30, -7);
  const FloatMatrix product = Multiply(m, Invert(m));
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
  }
  // The scale-and-shift of the lens: entries are the adjugate's over the
  // determinant, not 1 / z.
  const float z = 0.3f;
  const FloatMatrix lens = Matrix(z, 0, 0, z, 11, -3);
  const float det = z * z;
  EXPECT_EQ(Invert(lens).m[0][0], z / det);
  EXPECT_EQ(Invert(lens).m[2][0], -(z * 11.0f) / det);
  // |det| below 0.00001: the identity. 0.00316² is just below, 0.00317² not.
  EXPECT_EQ(Invert(Matrix(0.00316f, 0, 0, 0.00316f, 5, 5)), FloatMatrix{});
  EXPECT_NE(Invert(Matrix(0.00317f, 0, 0, 0.00317f, 5, 5)), FloatMatrix{});
  EXPECT_EQ(Invert(Matrix(1, 2, 2, 4, 0, 0)), FloatMatrix{});
}

TEST(AffineTransformation, FixedPointRoundsTiesToEven) {
  const float unit = 1.0f / 65536;
  const FloatMatrix m = Matrix(0.5f * unit, 1.5f * unit, 2.5f * unit, -1.5f * unit, -0.5f * unit, 1e10f);
  const FixedMatrix f = ToFixed(m);
  EXPECT_EQ(f.m[0][0], 0);
  EXPECT_EQ(f.m[0][1], 2);
  EXPECT_EQ(f.m[1][0], 2);
  EXPECT_EQ(f.m[1][1], -2);
  EXPECT_EQ(f.m[2][0], 0);
  EXPECT_EQ(f.m[2][1], INT32_MAX);
  EXPECT_EQ(f.m[2][2], 65536);
}

// The sampler's rule spelt out, one pixel at a time.
std::uint32_t ExpectedSample(const Bitmap32& source, const ClipRect& clip, const FixedMatrix& inv, int x, int y) {
  const auto fm = [](std::int64_t a, std::int64_t b) { return (a * b) >> 16; };
  const std::int64_t cx = std::int64_t{x} * 65536 + 32767;
  const std::int64_t cy = std::int64_t{y} * 65536 + 32767;
  const std::int64_t u = fm(cx, inv.m[0][0]) + fm(cy, inv.m[1][0]) + inv.m[2][0];
  const std::int64_t v = fm(cx, inv.m[0][1]) + fm(cy, inv.m[1][1]) + inv.m[2][1];
  const std::int64_t sx = u >> 16;
  const std::int64_t sy = v >> 16;
  if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom) return 0;
  return source.Pixel(static_cast<int>(sx), static_cast<int>(sy));
}

struct SamplerCase {
  const char* name;
  FloatMatrix inverse;  // target to source
};

TEST(NearestSampler, EveryPixelFollowsTheFixedPointRule) {
  const SamplerCase cases[] = {
      {"identity", Matrix(1, 0, 0, 1, 0, 0)},
      {"magnified by 2 about a point", Matrix(0.5f, 0, 0, 0.5f, 17.25f, 9.5f)},
      {"reduced by 4, shifted off the left", Matrix(4, 0, 0, 4, -30, 3)},
      {"odd factor", Matrix(0.3f, 0, 0, 1.7f, 2.2f, -4.1f)},
      {"mirrored", Matrix(-1, 0, 0, 1, 60, 0)},
      {"sheared and rotated", Matrix(0.8f, 0.6f, -0.6f, 0.8f, 30, -5)},
  };
  const Bitmap32 source = testing::TaggedPicture(64, 48);
  const ClipRect clip{4, 2, 60, 40};  // pixels outside read as 0
  constexpr std::uint32_t kUntouched = 0x12345678u;
  for (const SamplerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FixedMatrix inv = ToFixed(c.inverse);
    Bitmap32 target(70, 50);
    std::fill(target.Bits(), target.Bits() + target.PixelCount(), kUntouched);
    const ClipRect fill{-5, 3, 66, 55};  // reaches past the target: clipped
    SampleNearest(source, clip, inv, target, fill, 0xFF000000u);
    for (int y = 0; y < target.Height(); ++y) {
      for (int x = 0; x < target.Width(); ++x) {
        const bool filled = x < 66 && y >= 3;
        const std::uint32_t expected = filled ? (ExpectedSample(source, clip, inv, x, y) | 0xFF000000u) : kUntouched;
        ASSERT_EQ(target.Pixel(x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(Bitmap32Effects, BlendByTheColoursAlpha) {
  EXPECT_EQ(BlendPixel(0x00FFFFFFu, 0x11223344u), 0x11223344u);
  EXPECT_EQ(BlendPixel(0xFF0000FFu, 0x11223344u), 0xFF0000FFu);
  // (0·128 + 255·128 + 128) >> 8 = 128; alpha (0·128 + 128·128 + 128) >> 8 = 64.
  EXPECT_EQ(BlendPixel(0x80FFFFFFu, 0x00000000u), 0x40808080u);
  // (200·(256 − 89) + 0 + 128) >> 8 = 130; alpha (255·167 + 89·89 + 128) >> 8 = 197.
  EXPECT_EQ(BlendPixel(0x59000000u, 0xFFC8C8C8u), 0xC5828282u);
}

TEST(Bitmap32Effects, RaisedRectangleLightsTopAndLeftDarkensBottomAndRight) {
  constexpr std::uint32_t kGrey = 0xFF808080u;
  const std::uint32_t light = BlendPixel(0xB3FFFFFFu, kGrey);  // alpha 179 at contrast 35
  const std::uint32_t dark = BlendPixel(0x59000000u, kGrey);   // alpha 89
  Bitmap32 bitmap(7, 6);
  std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.PixelCount(), kGrey);
  RaiseRectangle(bitmap, {1, 1, 5, 5}, 35, {0, 0, 7, 6});
  // Rows . = untouched, L = light, D = dark.
  const char* expected[] = {
      ".......",  //
      ".LLLL..",  // the top row takes its corners
      ".L..D..",  //
      ".L..D..",  //
      ".DDDD..",  // so does the bottom row
      ".......",
  };
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 7; ++x) {
      const char c = expected[y][x];
      EXPECT_EQ(bitmap.Pixel(x, y), c == 'L' ? light : c == 'D' ? dark : kGrey) << x << "," << y;
    }
  }
  // The other contrasts of the bevel: alphas 138/68, 97/48, 56/28, 15/7.
  const int contrasts[] = {27, 19, 11, 3};
  const std::uint32_t alphas[][2] = {{138, 68}, {97, 48}, {56, 28}, {15, 7}};
  for (std::size_t i = 0; i < 4; ++i) {
    Bitmap32 one(3, 3);
    std::fill(one.Bits(), one.Bits() + one.PixelCount(), kGrey);
    RaiseRectangle(one, {0, 0, 3, 3}, contrasts[i], {0, 0, 3, 3});
    EXPECT_EQ(one.Pixel(1, 0), BlendPixel((alphas[i][0] << 24) | 0xFFFFFFu, kGrey)) << contrasts[i];
    EXPECT_EQ(one.Pixel(1, 2), BlendPixel(alphas[i][1] << 24, kGrey)) << contrasts[i];
  }
  // Clipped lines; nothing for an empty rectangle or one outside the clip.
  Bitmap32 clipped(7, 6);
  std::fill(clipped.Bits(), clipped.Bits() + clipped.PixelCount(), kGrey);
  RaiseRectangle(clipped, {1, 1, 5, 5}, 35, {0, 0, 4, 6});
  EXPECT_EQ(clipped.Pixel(3, 1), light);
  EXPECT_EQ(clipped.Pixel(4, 1), kGrey);
  EXPECT_EQ(clipped.Pixel(4, 2), kGrey);
  RaiseRectangle(clipped, {5, 1, 5, 5}, 35, {0, 0, 7, 6});
  RaiseRectangle(clipped, {4, 0, 7, 6}, 35, {0, 0, 4, 6});
  EXPECT_EQ(clipped.Pixel(5, 1), kGrey);
  EXPECT_EQ(clipped.Pixel(4, 0), kGrey);
}

TEST(Bitmap32Effects, DrawBlendCopiesOpaqueRowsAndBlendsTheRestInsideTheClip) {
  Bitmap32 target(8, 4);
  std::fill(target.Bits(), target.Bits() + target.PixelCount(), 0xFF000000u);
  Bitmap32 source(4, 2);
  std::fill(source.Bits(), source.Bits() + source.PixelCount(), 0xFFFFFFFFu);
  source.SetPixel(1, 1, 0x80FFFFFFu);
  DrawBlend(target, -1, 1, source, {0, 0, 2, 4});
  EXPECT_EQ(target.Pixel(0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(target.Pixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(target.Pixel(2, 1), 0xFF000000u);  // outside the clip
  EXPECT_EQ(target.Pixel(0, 2), BlendPixel(0x80FFFFFFu, 0xFF000000u));
  EXPECT_EQ(target.Pixel(0, 0), 0xFF000000u);
  // A source known to be opaque is copied.
  Bitmap32 opaque(2, 1);
  opaque.SetPixel(0, 0, 0xFF010203u);
  opaque.SetPixel(1, 0, 0xFF040506u);
  DrawBlend(target, 3, 3, opaque, {0, 0, 8, 4}, SourceAlpha::Opaque);
  EXPECT_EQ(target.Pixel(3, 3), 0xFF010203u);
  EXPECT_EQ(target.Pixel(4, 3), 0xFF040506u);
}

TEST(Bitmap32Effects, BlendEveryAlphaByteByByte) {
  // The formula one byte at a time, against the four lanes at once.
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (const std::uint32_t pixel : {0x00000000u, 0xFFFFFFFFu, 0x80FF017Fu, 0x12345678u}) {
      const std::uint32_t color = a << 24 | 0x00C0FF01u;
      std::uint32_t expected = a == 0 ? pixel : color;
      if (a != 0 && a != 255) {
        expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const std::uint32_t b = pixel >> shift & 0xFF;
          const std::uint32_t f = color >> shift & 0xFF;
          expected |= ((b * (256 - a) + f * a + 128) >> 8) << shift;
        }
      }
      ASSERT_EQ(BlendPixel(color, pixel), expected) << a << " " << pixel;
    }
  }
}

}  // namespace
}  // namespace vitrine
