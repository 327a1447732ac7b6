#include "platform/base/Bitmap32.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace vitrine {
namespace {

TEST(Bitmap32, NegativeSizesBecomeEmptyAndNewPixelsAreZero) {
  Bitmap32 bitmap(3, 2);
  bitmap.SetPixel(2, 1, Color32(1, 2, 3));
  bitmap.SetWidth(-5);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Width(), 0);
  bitmap.SetSize(4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.Pixel(x, y), 0u);
  }
}

TEST(Bitmap32, ASizeThatCannotBeHadLeavesTheBitmapAsItWas) {
  Bitmap32 bitmap(10, 10);
  EXPECT_THROW(bitmap.SetSizeForOverwrite(INT_MAX, INT_MAX), std::length_error);
  EXPECT_EQ(bitmap.Width(), 10);
  EXPECT_EQ(bitmap.Height(), 10);
  EXPECT_EQ(bitmap.PixelCount(), 100u);
}

}  // namespace
}  // namespace vitrine
