#include "platform/base/Bitmap32.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/ProcessMemory.h"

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

// Pictures large and then smaller, as grabs make them: each one's memory
// goes back to the system once the bitmap is emptied and released, or
// holds a smaller picture, also after the heap's allocator has seen large
// blocks come and go (it then keeps blocks of that size for itself).
TEST(Bitmap32, APictureThatGoesGivesItsMemoryBackToTheSystem) {
  constexpr std::size_t kSlack = std::size_t{2} << 20;
  const std::size_t before = testing::HeldBytes();
  Bitmap32 bitmap;
  for (const auto& [width, height] : {std::pair{3000, 2500}, std::pair{2500, 2000}, std::pair{1000, 1000}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    bitmap.SetSizeForOverwrite(width, height);
    std::memset(bitmap.Bits(), 0x5A, bytes);
    ASSERT_GE(testing::HeldBytes(), before + bytes * 9 / 10);
    bitmap.Clear();
    bitmap.ReleaseMemory();
    EXPECT_EQ(bitmap.Memory(), nullptr);
    EXPECT_LE(testing::HeldBytes(), before + kSlack);

    // Replaced by a smaller picture, and copied into a bitmap that held a
    // larger one.
    bitmap.SetSize(width, height);
    Bitmap32 copy(width, height);
    bitmap.SetSize(64, 48);
    copy = bitmap;
    EXPECT_EQ(copy, bitmap);
    EXPECT_LE(testing::HeldBytes(), before + kSlack);
    bitmap.Clear();
    bitmap.ReleaseMemory();
  }
}

TEST(Bitmap32, AClearedBitmapKeepsItsMemoryForTheNextPictureOfThatSize) {
  Bitmap32 bitmap(300, 200);
  const PixelMemory* memory = bitmap.Memory();
  // The grab's order: cleared, then width, then height.
  bitmap.Clear();
  bitmap.SetWidth(300);
  bitmap.SetSizeForOverwrite(300, 200);
  EXPECT_EQ(bitmap.Memory(), memory);
  // A picture with pixels releases nothing.
  bitmap.ReleaseMemory();
  EXPECT_EQ(bitmap.Memory(), memory);
  bitmap.SetSize(10, 10);
  EXPECT_EQ(bitmap.Memory()->Capacity(), 100u);
}

}  // namespace
}  // namespace vitrine
