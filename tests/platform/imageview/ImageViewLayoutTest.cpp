#include "platform/imageview/ImageViewLayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/ImageViewTestSupport.h"

namespace vitrine {
namespace {

using testing::kViewHeight;
using testing::kViewWidth;

ImageViewLayout LaidOut(int bw, int bh, ScaleMode mode, int viewWidth = kViewWidth, int viewHeight = kViewHeight) {
  ImageViewLayout layout;
  layout.SetViewSize(viewWidth, viewHeight);
  layout.SetBitmapSize(bw, bh);
  layout.SetScaleMode(mode);
  return layout;
}

struct ModeCase {
  const char* name;
  int bw, bh;
  ScaleMode mode;
  int w, h;          // displayed size
  int left, top;     // picture rectangle's corner
  float px, py;      // scroll positions
  float maxX, maxY;  // largest scroll positions
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ScaleModeLayoutTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ScaleModeLayoutTable, SizesPlacesAndScrolls) {
  const ModeCase& c = GetParam();
  const ImageViewLayout layout = LaidOut(c.bw, c.bh, c.mode);
  EXPECT_EQ(layout.DisplayedWidth(), c.w);
  EXPECT_EQ(layout.DisplayedHeight(), c.h);
  const ClipRect picture = layout.PictureRect();
  EXPECT_EQ(picture, (ClipRect{c.left, c.top, c.left + c.w, c.top + c.h}));
  EXPECT_EQ(layout.HorizontalScroll().Position(), c.px);
  EXPECT_EQ(layout.VerticalScroll().Position(), c.py);
  EXPECT_EQ(layout.HorizontalScroll().MaxPosition(), c.maxX);
  EXPECT_EQ(layout.VerticalScroll().MaxPosition(), c.maxY);
  EXPECT_EQ(layout.HorizontalScroll().Range(), c.w);
  EXPECT_EQ(layout.HorizontalScroll().Window(), 524);
  EXPECT_EQ(layout.VerticalScroll().Range(), c.h);
  EXPECT_EQ(layout.VerticalScroll().Window(), 564);
}

using SM = ScaleMode;
INSTANTIATE_TEST_SUITE_P(
    Viewport524x564, ScaleModeLayoutTable,
    ::testing::Values(
        ModeCase{"NormalSmallIsCentredOneToOne", 300, 200, SM::smNormal, 300, 200, 112, 182, 0, 0, 0, 0},
        ModeCase{"NormalLargeShowsItsMiddle", 1920, 1080, SM::smNormal, 1920, 1080, -698, -258, 698, 258, 1396, 516},
        ModeCase{"ScaleLooksLikeNormal", 1920, 1080, SM::smScale, 1920, 1080, -698, -258, 698, 258, 1396, 516},
        ModeCase{"ScaleSmallLooksLikeNormal", 300, 200, SM::smScale, 300, 200, 112, 182, 0, 0, 0, 0},
        ModeCase{"ResizeWideTopGoesToEvenNeighbour", 1920, 1080, SM::smResize, 524, 295, 0, 134, 0, 0, 0, 0},
        ModeCase{"ResizeTallKeepsAspect", 100, 1000, SM::smResize, 56, 564, 234, 0, 0, 0, 0, 0},
        ModeCase{"ResizeEnlargesSmall", 262, 100, SM::smResize, 524, 200, 0, 182, 0, 0, 0, 0},
        ModeCase{"StretchFillsViewport", 2, 2, SM::smStretch, 524, 564, 0, 0, 0, 0, 0, 0},
        ModeCase{"StretchIgnoresAspect", 1920, 1080, SM::smStretch, 524, 564, 0, 0, 0, 0, 0, 0},
        ModeCase{"OptimalSmallIsNormal", 300, 200, SM::smOptimal, 300, 200, 112, 182, 0, 0, 0, 0},
        ModeCase{"OptimalLargeIsResize", 1920, 1080, SM::smOptimal, 524, 295, 0, 134, 0, 0, 0, 0},
        ModeCase{"OptimalScaledLargeIsResize", 1920, 1080, SM::smOptimalScaled, 524, 295, 0, 134, 0, 0, 0, 0},
        // Nothing to show: w = h = 0 sits centred, so the rectangle is empty.
        ModeCase{"EmptyNormal", 0, 0, SM::smNormal, 0, 0, 262, 282, 0, 0, 0, 0},
        ModeCase{"EmptyStretch", 0, 0, SM::smStretch, 0, 0, 262, 282, 0, 0, 0, 0},
        ModeCase{"WidthOnlyIsEmpty", 1920, 0, SM::smResize, 0, 0, 262, 282, 0, 0, 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ImageViewLayout, OddCentringDifferenceRoundsHalfToEven) {
  // (524 − 301) / 2 = 111.5 → 112; (564 − 201) / 2 = 181.5 → 182;
  // (524 − 299) / 2 = 112.5 → 112.
  EXPECT_EQ(LaidOut(301, 201, SM::smNormal).PictureRect().left, 112);
  EXPECT_EQ(LaidOut(301, 201, SM::smNormal).PictureRect().top, 182);
  EXPECT_EQ(LaidOut(299, 200, SM::smNormal).PictureRect().left, 112);
  EXPECT_FLOAT_EQ(LaidOut(299, 200, SM::smNormal).OffsetX(), 112.5f);
}

TEST(ImageViewLayout, ChoosingTheShownModeAgainReturnsToTheMiddle) {
  ImageViewLayout layout = LaidOut(1920, 1080, SM::smNormal);
  layout.SetScrollPosition(0, 516);
  EXPECT_EQ(layout.PictureRect().left, 0);
  EXPECT_EQ(layout.PictureRect().top, -516);
  layout.SetScaleMode(SM::smNormal);
  EXPECT_EQ(layout.HorizontalScroll().Position(), 698);
  EXPECT_EQ(layout.VerticalScroll().Position(), 258);
  EXPECT_EQ(layout.PictureRect().left, -698);
}

TEST(ImageViewLayout, ScrollPositionsStayWithinTheBars) {
  ImageViewLayout layout = LaidOut(1920, 1080, SM::smNormal);
  layout.SetScrollPosition(-50, 9999);
  EXPECT_EQ(layout.HorizontalScroll().Position(), 0);
  EXPECT_EQ(layout.VerticalScroll().Position(), 516);
  EXPECT_EQ(layout.PictureRect().top, -516);
  // A picture that fits cannot scroll at all.
  ImageViewLayout small = LaidOut(300, 200, SM::smNormal);
  small.SetScrollPosition(40, 40);
  EXPECT_EQ(small.HorizontalScroll().Position(), 0);
  EXPECT_EQ(small.PictureRect().left, 112);
}

TEST(ImageViewLayout, NewPictureSizeScrollsToItsMiddle) {
  ImageViewLayout layout = LaidOut(1920, 1080, SM::smNormal);
  layout.SetScrollPosition(0, 0);
  // A grab sizes one axis at a time; the second change re-centres again.
  layout.SetBitmapSize(0, 0);
  layout.SetBitmapSize(1000, 0);
  EXPECT_EQ(layout.DisplayedWidth(), 0);
  layout.SetBitmapSize(1000, 2000);
  EXPECT_EQ(layout.HorizontalScroll().Position(), 238);  // 500 − 262
  EXPECT_EQ(layout.VerticalScroll().Position(), 718);    // 1000 − 282
  // Odd sizes use the integer half: 1001 div 2 = 500.
  layout.SetBitmapSize(1001, 2001);
  EXPECT_EQ(layout.HorizontalScroll().Position(), 238);
}

TEST(ImageViewLayout, ModeChangeRecomputesRangesAndPlace) {
  ImageViewLayout layout = LaidOut(1920, 1080, SM::smNormal);
  layout.SetScaleMode(SM::smResize);
  EXPECT_EQ(layout.HorizontalScroll().Range(), 524);
  EXPECT_EQ(layout.HorizontalScroll().Position(), 0);
  EXPECT_EQ(layout.PictureRect(), (ClipRect{0, 134, 524, 429}));
  layout.SetScaleMode(SM::smNormal);
  EXPECT_EQ(layout.PictureRect(), (ClipRect{-698, -258, 1222, 822}));
}

TEST(ImageViewLayout, ScaleFactorAppliesToScaleModeAndCentring) {
  ImageViewLayout layout(ImageViewSettings{2.0f, true, 0});
  layout.SetViewSize(kViewWidth, kViewHeight);
  layout.SetBitmapSize(301, 100);
  layout.SetScaleMode(SM::smScale);
  EXPECT_EQ(layout.DisplayedWidth(), 602);
  EXPECT_EQ(layout.DisplayedHeight(), 200);
  // (301 div 2) × 2 − 262 = 38.
  EXPECT_EQ(layout.HorizontalScroll().Position(), 38);
  EXPECT_EQ(layout.PictureRect().left, -38);
}

TEST(ImageViewLayout, ViewTooSmallForScrollBarsShowsNothing) {
  ImageViewLayout layout = LaidOut(300, 200, SM::smStretch, 15, 15);
  EXPECT_EQ(layout.ViewportWidth(), 0);
  EXPECT_EQ(layout.DisplayedWidth(), 0);
  EXPECT_EQ(layout.DisplayedHeight(), 0);
  ImageViewLayout none = LaidOut(300, 200, SM::smNormal, 0, 0);
  EXPECT_EQ(none.DisplayedWidth(), 0);
  // The mapping of a picture with no room has zero scales; converting a
  // point through it must still give a defined answer.
  const ViewMapping mapping = none.Mapping();
  EXPECT_EQ(mapping.scaleX, 0.0f);
  EXPECT_NO_FATAL_FAILURE((void)mapping.ViewToBitmap(ViewPoint{5, 5}));
  EXPECT_EQ(mapping.ViewToBitmap(ViewPoint{0, 0}), (BitmapPoint{0, 0}));
}

// The viewport's middle keeps its relative place in the picture when the
// view is resized: px = range × f − window / 2 with
// f = (old window / 2 + old px) / old range.
struct ResizeCase {
  const char* name;
  int bw, bh;
  ScaleMode mode;
  float startX, startY;
  int newViewWidth, newViewHeight;
  float px, py;
};
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class ViewResizeTable : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ViewResizeTable, KeepsTheMiddlePoint) {
  const ResizeCase& c = GetParam();
  ImageViewLayout layout = LaidOut(c.bw, c.bh, c.mode);
  layout.SetScrollPosition(c.startX, c.startY);
  layout.SetViewSize(c.newViewWidth, c.newViewHeight);
  EXPECT_FLOAT_EQ(layout.HorizontalScroll().Position(), c.px);
  EXPECT_FLOAT_EQ(layout.VerticalScroll().Position(), c.py);
}

TEST(ImageViewLayout, HalfPixelScrollRoundsToEvenInThePictureRect) {
  ImageViewLayout layout = LaidOut(1920, 1080, SM::smNormal);
  layout.SetViewSize(344, kViewHeight);
  ASSERT_EQ(layout.HorizontalScroll().Position(), 798.5f);
  EXPECT_EQ(layout.PictureRect().left, -798);
}

// Arrow and track clicks move the float position: the picture's middle
// leaves a half in a viewport of odd height, and the half stays.
struct StepCase {
  const char* name;
  ScrollAxis::Step step;
  int clicks;
  float py;  // vertical position after the clicks
  int top;   // picture rectangle's top: −n(py), ties to even
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ScrollStepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(ScrollStepTable, MovesTheFloatPosition) {
  const StepCase& c = GetParam();
  // A 1200 × 900 picture in a 413 × 427 viewport: py = 450 − 213.5.
  ImageViewLayout layout = LaidOut(1200, 900, SM::smNormal, 413 + kScrollBarSize, 427 + kScrollBarSize);
  ASSERT_EQ(layout.VerticalScroll().Position(), 236.5f);
  for (int i = 0; i < c.clicks; ++i) layout.StepScrollY(c.step);
  EXPECT_EQ(layout.VerticalScroll().Position(), c.py);
  EXPECT_EQ(layout.PictureRect().top, c.top);
  EXPECT_EQ(layout.HorizontalScroll().Position(), 393.5f);  // the other bar stays
}

INSTANTIATE_TEST_SUITE_P(
    Picture1200x900InViewport413x427, ScrollStepTable,
    ::testing::Values(StepCase{"ArrowDownShowsRow244", ScrollAxis::Step::ArrowForward, 1, 244.5f, -244},
                      StepCase{"TwoArrowsDownShowRow252", ScrollAxis::Step::ArrowForward, 2, 252.5f, -252},
                      StepCase{"ArrowUpShowsRow228", ScrollAxis::Step::ArrowBack, 1, 228.5f, -228},
                      StepCase{"PageDownMovesOneWindow", ScrollAxis::Step::PageForward, 1, 473, -473},
                      StepCase{"PageUpStopsAtTheTop", ScrollAxis::Step::PageBack, 1, 0, 0},
                      StepCase{"ArrowsStopAtTheEnd", ScrollAxis::Step::ArrowForward, 40, 473, -473}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ImageViewLayout, HorizontalStepsLeaveTheVerticalBarAlone) {
  ImageViewLayout layout = LaidOut(1200, 900, SM::smNormal, 413 + kScrollBarSize, 427 + kScrollBarSize);
  layout.StepScrollX(ScrollAxis::Step::ArrowBack);
  EXPECT_EQ(layout.HorizontalScroll().Position(), 385.5f);
  EXPECT_EQ(layout.PictureRect().left, -386);  // 385.5 goes to the even neighbour
  EXPECT_EQ(layout.VerticalScroll().Position(), 236.5f);
}

INSTANTIATE_TEST_SUITE_P(
    From524x564, ViewResizeTable,
    ::testing::Values(
        // Middle at 762 of 1920 (x) and 382 of 1080 (y) stays there.
        ResizeCase{"ShrinkKeepsMiddle", 1920, 1080, SM::smNormal, 500, 100, 345, 385, 600, 200},
        ResizeCase{"GrowKeepsMiddle", 1920, 1080, SM::smNormal, 500, 100, 745, 785, 400, 0},
        // (262 + 1396) / 1920 × 1920 − 500 = 1158, beyond the largest 920.
        ResizeCase{"GrowAtTheEndClamps", 1920, 1080, SM::smNormal, 1396, 516, 1021, 585, 920, 516},
        // A window the size of an odd number leaves a half pixel: 262 + 698 − 161.5.
        ResizeCase{"OddWindowLeavesHalf", 1920, 1080, SM::smNormal, 698, 258, 344, 585, 798.5f, 258},
        // The picture used to fit: f = 0.5, so its middle comes to the middle.
        ResizeCase{"PictureThatFittedComesCentred", 300, 200, SM::smNormal, 0, 0, 221, 121, 50, 50},
        ResizeCase{"GrowPastThePictureStopsScrolling", 1920, 1080, SM::smNormal, 698, 258, 2000, 1200, 0, 0},
        // Stretch follows the viewport: range and window change together.
        ResizeCase{"StretchNeverScrolls", 1920, 1080, SM::smStretch, 0, 0, 345, 385, 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ViewMapping, MapsBothWays) {
  const ViewMapping normal = LaidOut(1920, 1080, SM::smNormal).Mapping();
  EXPECT_EQ(normal, (ViewMapping{1, 1, -698, -258}));
  EXPECT_EQ(normal.ViewToBitmap(ViewPoint{0, 0}), (BitmapPoint{698, 258}));
  EXPECT_EQ(normal.BitmapToView(BitmapPointF{698, 258}), (ViewPointF{0, 0}));

  const ViewMapping resize = LaidOut(1920, 1080, SM::smResize).Mapping();
  EXPECT_EQ(resize.scaleX, 524.0f / 1920.0f);
  EXPECT_EQ(resize.scaleY, 295.0f / 1080.0f);
  EXPECT_EQ(resize.offsetY, 134.0f);
  // Above the picture lies outside the bitmap.
  EXPECT_LT(resize.ViewToBitmap(ViewPoint{0, 133}).y, 0);
  EXPECT_EQ(resize.ViewToBitmap(ViewPoint{523, 428}), (BitmapPoint{1916, 1076}));
  const FloatRect lens = resize.BitmapToView(FloatRect{896, 476, 1024, 604});
  EXPECT_FLOAT_EQ(lens.left, 896 * (524.0f / 1920.0f));
  EXPECT_FLOAT_EQ(lens.bottom, 604 * (295.0f / 1080.0f) + 134);
}

TEST(ViewMapping, EmptyPictureIsIdentity) {
  for (ScaleMode mode : {SM::smNormal, SM::smStretch, SM::smScale, SM::smResize}) {
    const ViewMapping mapping = LaidOut(0, 0, mode).Mapping();
    EXPECT_EQ(mapping, ViewMapping{});
    EXPECT_EQ(mapping.ViewToBitmap(ViewPoint{262, 282}), (BitmapPoint{262, 282}));
  }
}

}  // namespace
}  // namespace vitrine
