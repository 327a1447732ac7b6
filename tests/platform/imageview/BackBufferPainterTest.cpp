#include "platform/imageview/BackBufferPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ImageViewTestSupport.h"

namespace vitrine {
namespace {

using testing::kViewHeight;
using testing::kViewportHeight;
using testing::kViewportWidth;
using testing::kViewWidth;
using testing::Tag;
using testing::TaggedPicture;
using SM = ScaleMode;

constexpr std::uint32_t kBackground = 0x00C0FFEEu;

// A view 545 × 585 (viewport 524 × 564) with a picture, painted once.
struct Painted {
  Painted(Bitmap32 p, ScaleMode mode) : picture(std::move(p)), layout(ImageViewSettings{1.0f, true, kBackground}) {
    layout.SetViewSize(kViewWidth, kViewHeight);
    layout.SetBitmapSize(picture.Width(), picture.Height());
    layout.SetScaleMode(mode);
    Paint();
  }
  void Paint() { painter.Paint(layout, picture, buffer, &layers); }

  // Every viewport pixel that does not hold `expected(x, y)`, at most a few.
  template <class Expected>
  std::vector<std::string> Mismatches(Expected expected) const {
    std::vector<std::string> wrong;
    for (int y = 0; y < kViewportHeight && wrong.size() < 5; ++y) {
      for (int x = 0; x < kViewportWidth && wrong.size() < 5; ++x) {
        if (buffer.Pixel(x, y) != expected(x, y)) {
          wrong.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ")");
        }
      }
    }
    return wrong;
  }

  Bitmap32 picture;
  ImageViewLayout layout;
  LayerCollection layers;
  BackBufferPainter painter;
  Bitmap32 buffer;
};

TEST(BackBufferPainter, NormalSmallPictureOneToOneOnBackground) {
  Painted view(TaggedPicture(300, 200), SM::smNormal);
  EXPECT_EQ(view.buffer.Width(), kViewportWidth);
  EXPECT_EQ(view.buffer.Height(), kViewportHeight);
  const auto expected = [](int x, int y) {
    const bool inside = x >= 112 && x < 412 && y >= 182 && y < 382;
    return inside ? Tag(x - 112, y - 182) : kBackground;
  };
  EXPECT_TRUE(view.Mismatches(expected).empty()) << ::testing::PrintToString(view.Mismatches(expected));
}

TEST(BackBufferPainter, NormalLargePictureShowsTheScrolledPart) {
  Painted view(TaggedPicture(1920, 1080), SM::smNormal);
  const auto expected = [](int x, int y) { return Tag(x + 698, y + 258); };
  EXPECT_TRUE(view.Mismatches(expected).empty()) << ::testing::PrintToString(view.Mismatches(expected));

  view.layout.SetScrollPosition(1396, 516);
  view.Paint();
  EXPECT_EQ(view.buffer.Pixel(523, 563), Tag(1919, 1079));
  EXPECT_EQ(view.buffer.Pixel(0, 0), Tag(1396, 516));
}

TEST(BackBufferPainter, StretchTwoByTwoSplitsTheViewportInHalves) {
  Painted view(TaggedPicture(2, 2), SM::smStretch);
  // 524 / 2 = 262 columns per bitmap pixel. Rows follow the same float
  // rule, where 282 × (2 / 564) lands just below 1: row 282 still shows
  // bitmap row 0.
  const auto expected = [](int x, int y) { return Tag(x < 262 ? 0 : 1, y < 283 ? 0 : 1); };
  EXPECT_TRUE(view.Mismatches(expected).empty()) << ::testing::PrintToString(view.Mismatches(expected));
}

TEST(BackBufferPainter, ResizeSamplesByTheFloatRatio) {
  Painted view(TaggedPicture(1920, 1080), SM::smResize);
  // Displayed 524 × 295 from row 134; ratios 1920 / 524 and 1080 / 295.
  const float rx = 1920.0f / 524.0f;
  const float ry = 1080.0f / 295.0f;
  const auto expected = [&](int x, int y) {
    if (y < 134 || y >= 429) return kBackground;
    return Tag(static_cast<int>(static_cast<float>(x) * rx), static_cast<int>(static_cast<float>(y - 134) * ry));
  };
  EXPECT_TRUE(view.Mismatches(expected).empty()) << ::testing::PrintToString(view.Mismatches(expected));
  EXPECT_EQ(view.buffer.Pixel(523, 428), Tag(1916, 1076));
}

// The bitmap index that view position `v` shows on one axis, worked out for
// that pixel alone by the painting rule: trunc((v − start) × (bitmap /
// displayed)) with the ratio as a 32-bit float.
int RuleIndex(int v, int start, int displayed, int bitmap) {
  const float ratio = static_cast<float>(bitmap) / static_cast<float>(displayed);
  return std::min(static_cast<int>(static_cast<float>(v - start) * ratio), bitmap - 1);
}

struct ShrinkCase {
  const char* name;
  int width;
  int height;
  ScaleMode mode;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

class ScaledPaint : public ::testing::TestWithParam<ShrinkCase> {};

// Shrinks by whole ratios take every n-th pixel in a loop of their own;
// near-whole, uneven and magnifying ratios go through the table. Every view
// pixel must show what the rule gives for it alone.
TEST_P(ScaledPaint, EveryPixelFollowsTheRule) {
  const ShrinkCase& c = GetParam();
  Painted view(TaggedPicture(c.width, c.height), c.mode);
  const ClipRect shown = view.layout.PictureRect();
  const auto expected = [&](int x, int y) {
    if (!shown.Contains(x, y)) return kBackground;
    return Tag(RuleIndex(x, shown.left, shown.Width(), c.width), RuleIndex(y, shown.top, shown.Height(), c.height));
  };
  EXPECT_TRUE(view.Mismatches(expected).empty()) << ::testing::PrintToString(view.Mismatches(expected));
}

INSTANTIATE_TEST_SUITE_P(Ratios, ScaledPaint,
                         ::testing::Values(ShrinkCase{"TwoToOneBoth", 1048, 1128, SM::smStretch},
                                           ShrinkCase{"ThreeToOneBoth", 1572, 1692, SM::smStretch},
                                           ShrinkCase{"FourToOneAcrossOnlyOneToOneDown", 2096, 564, SM::smStretch},
                                           ShrinkCase{"TwoToOneAcrossUnevenDown", 1048, 700, SM::smStretch},
                                           ShrinkCase{"JustOverTwo", 1049, 1129, SM::smStretch},
                                           ShrinkCase{"JustUnderTwo", 1047, 1127, SM::smStretch},
                                           ShrinkCase{"FiveToOneOddWidth", 2620, 2820, SM::smStretch},
                                           ShrinkCase{"Magnified", 300, 200, SM::smStretch},
                                           ShrinkCase{"ResizeTwoToOneCentred", 1048, 564, SM::smResize},
                                           ShrinkCase{"ResizeEightK", 7680, 4320, SM::smResize}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BackBufferPainter, DisplayedSizeOfOneShowsTheMiddle) {
  // Resize turns 2000 × 3 into 524 × 1 (0.786 rounds to 1): row 1 shows.
  Painted wide(TaggedPicture(2000, 3), SM::smResize);
  ASSERT_EQ(wide.layout.DisplayedHeight(), 1);
  const int row = wide.layout.PictureRect().top;
  EXPECT_EQ(wide.buffer.Pixel(0, row), Tag(0, 1));
  EXPECT_EQ(wide.buffer.Pixel(0, row - 1), kBackground);
  EXPECT_EQ(wide.buffer.Pixel(0, row + 1), kBackground);
  // And 4 × 2000 into 1 × 564: column (4 − 1) div 2 = 1.
  Painted tall(TaggedPicture(4, 2000), SM::smResize);
  ASSERT_EQ(tall.layout.DisplayedWidth(), 1);
  const int column = tall.layout.PictureRect().left;
  EXPECT_EQ(tall.buffer.Pixel(column, 0), Tag(1, 0));
  EXPECT_EQ(tall.buffer.Pixel(column, 563), Tag(1, 1996));
}

TEST(BackBufferPainter, EmptyPictureIsBackgroundOnly) {
  for (ScaleMode mode : {SM::smNormal, SM::smStretch, SM::smScale, SM::smResize}) {
    Painted view(Bitmap32(), mode);
    EXPECT_TRUE(view.Mismatches([](int, int) { return kBackground; }).empty());
  }
}

TEST(BackBufferPainter, RepaintFollowsLayoutAndPictureChanges) {
  // The column and row tables are kept between paints; a stale table would
  // show the previous layout.
  Painted view(TaggedPicture(2, 2), SM::smStretch);
  view.layout.SetScaleMode(SM::smNormal);
  view.Paint();
  EXPECT_EQ(view.buffer.Pixel(261, 281), Tag(0, 0));
  EXPECT_EQ(view.buffer.Pixel(262, 282), Tag(1, 1));
  EXPECT_EQ(view.buffer.Pixel(0, 0), kBackground);
  // New pixels at the same size show without a layout change.
  view.picture.SetPixel(1, 1, 0xFF123456u);
  view.Paint();
  EXPECT_EQ(view.buffer.Pixel(262, 282), 0xFF123456u);
  // A resized view reuses nothing.
  view.layout.SetViewSize(121, 121);
  view.layout.SetScaleMode(SM::smStretch);
  view.Paint();
  EXPECT_EQ(view.buffer.Pixel(49, 49), Tag(0, 0));
  EXPECT_EQ(view.buffer.Pixel(50, 50), 0xFF123456u);
}

TEST(BackBufferPainter, CopiesAllFourBytesWithoutBlending) {
  Bitmap32 picture(2, 1);
  picture.SetPixel(0, 0, 0x00FFFFFFu);  // transparent white
  picture.SetPixel(1, 0, 0x80102030u);
  Painted view(std::move(picture), SM::smNormal);
  EXPECT_EQ(view.buffer.Pixel(261, 282), 0x00FFFFFFu);
  EXPECT_EQ(view.buffer.Pixel(262, 282), 0x80102030u);
}

TEST(BackBufferPainter, LeavesALargerBufferOutsideTheViewportAlone) {
  Painted view(TaggedPicture(2, 2), SM::smStretch);
  view.buffer.SetSize(600, 600);
  std::fill(view.buffer.Bits(), view.buffer.Bits() + view.buffer.PixelCount(), 0x11111111u);
  view.Paint();
  EXPECT_EQ(view.buffer.Width(), 600);
  EXPECT_EQ(view.buffer.Pixel(523, 563), Tag(1, 1));
  EXPECT_EQ(view.buffer.Pixel(524, 0), 0x11111111u);
  EXPECT_EQ(view.buffer.Pixel(0, 564), 0x11111111u);
}

TEST(BackBufferPainter, PictureOutOfStepWithTheLayoutIsNotRead) {
  Painted view(TaggedPicture(1920, 1080), SM::smNormal);
  view.picture.SetSize(10, 10);
  view.Paint();
  EXPECT_TRUE(view.Mismatches([](int, int) { return kBackground; }).empty());
}

TEST(BackBufferPainter, VisibleLayersPaintInOrderAfterThePicture) {
  Painted view(TaggedPicture(300, 200), SM::smNormal);
  std::vector<int> order;
  ClipRect seenClip;
  auto& bottom = view.layers.Add();
  bottom.OnPaint = [&](Layer&, Bitmap32& buffer, const ClipRect& clip) {
    order.push_back(1);
    seenClip = clip;
    EXPECT_EQ(buffer.Pixel(112, 182), Tag(0, 0));  // picture already there
    buffer.SetPixel(0, 0, 1);
  };
  auto& hidden = view.layers.Add();
  hidden.SetVisible(false);
  hidden.OnPaint = [&](Layer&, Bitmap32&, const ClipRect&) { order.push_back(2); };
  auto& top = view.layers.Add();
  top.OnPaint = [&](Layer&, Bitmap32& buffer, const ClipRect&) {
    order.push_back(3);
    EXPECT_EQ(buffer.Pixel(0, 0), 1u);
  };
  view.Paint();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_EQ(seenClip, (ClipRect{0, 0, 524, 564}));
}

}  // namespace
}  // namespace vitrine
