// The "Image Area" command, its lens and rubber band on a view without a
// widget.
#include "grab/ImageAreaLens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "tests/support/ImageViewTestSupport.h"
#include "tests/support/PlainView.h"

namespace vitrine {
namespace {

using Drag = RubberBandDrag;
using testing::kViewHeight;
using testing::kViewWidth;
using testing::PlainView;
using testing::Tag;

LayerMouseEvent State(bool ctrl) {
  LayerMouseEvent e;
  e.ctrl = ctrl;
  e.leftDown = true;
  return e;
}

struct CentredCase {
  Drag kind;
  FloatRect proposed;  // what the band proposes (minimum applied)
  FloatRect withCtrl;  // what the hook makes of it with Ctrl held
};

// Start (100, 50, 228, 178): centre (164, 114), half-sizes 64.
TEST(KeepAreaCentred, CtrlMirrorsTheDraggedEdgesAboutTheStartCentre) {
  const FloatRect start{100, 50, 228, 178};
  const CentredCase cases[] = {
      {Drag::Move, {110, 60, 238, 188}, {110, 60, 238, 188}},
      {Drag::Left, {90, 50, 228, 178}, {90, 50, 238, 178}},
      {Drag::Top, {100, 40, 228, 178}, {100, 40, 228, 188}},
      {Drag::Right, {100, 50, 238, 178}, {90, 50, 238, 178}},
      {Drag::Bottom, {100, 50, 228, 188}, {100, 40, 228, 188}},
      {Drag::TopLeft, {90, 40, 228, 178}, {90, 40, 238, 188}},
      {Drag::TopRight, {100, 35, 238, 178}, {90, 35, 238, 193}},
      {Drag::BottomLeft, {80, 50, 228, 188}, {80, 40, 248, 188}},
      {Drag::BottomRight, {100, 50, 238, 188}, {90, 40, 238, 188}},
      // Inward past the 2-pixel half-size floor, and past the centre.
      {Drag::Right, {100, 50, 150, 178}, {162, 50, 166, 178}},
      {Drag::Left, {200, 50, 228, 178}, {162, 50, 166, 178}},
      {Drag::Top, {100, 113, 228, 178}, {100, 112, 228, 116}},
      {Drag::BottomRight, {100, 50, 101, 51}, {162, 112, 166, 116}},
  };
  LayerCollection layers;
  auto& band = layers.Add<RubberBandLayer>();
  for (const CentredCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    FloatRect plain = c.proposed;
    KeepAreaCentred(band, start, plain, c.kind, State(false));
    EXPECT_EQ(plain, c.proposed);
    FloatRect centred = c.proposed;
    KeepAreaCentred(band, start, centred, c.kind, State(true));
    EXPECT_EQ(centred, c.withCtrl);
  }
  // Fractions stay fractions: centre 20.5, the right edge dragged to 35.5.
  FloatRect proposed{10.5f, 20, 35.5f, 40};
  KeepAreaCentred(band, {10.5f, 20, 30.5f, 40}, proposed, Drag::Right, State(true));
  EXPECT_EQ(proposed, (FloatRect{5.5f, 20, 35.5f, 40}));
}

class ImageAreaLensTest : public ::testing::Test {
 protected:
  ImageAreaLensTest()
      : view_(kViewWidth, kViewHeight),
        lens_(std::make_unique<ImageAreaLens>(
            ImageAreaLensParts{.view = view_,
                               .zoom = [this] { return zoom_; },
                               .showSize = [this](const std::string& text) { status_.push_back(text); }})) {}

  // A 1920 × 1080 picture, shown one to one with its middle in view:
  // bitmap (698, 258) at view (0, 0).
  void ShowLargePicture() {
    view_.SetPicture(testing::TaggedPicture(1920, 1080));
    view_.SetScaleMode(ScaleMode::smNormal);
  }

  PlainView view_;
  double zoom_ = 1.0;
  std::vector<std::string> status_;
  std::unique_ptr<ImageAreaLens> lens_;
};

TEST_F(ImageAreaLensTest, ImageAreaOnAnEmptyPictureDoesNothing) {
  lens_->ImageArea1Click();
  EXPECT_EQ(lens_->ActiveLayer(), nullptr);
  EXPECT_EQ(lens_->RubberBand(), nullptr);
  EXPECT_EQ(view_.Layers().Count(), 0);
  EXPECT_EQ(view_.repaints, 0);
}

TEST_F(ImageAreaLensTest, ImageAreaPutsA128PixelLensAtTheViewCentreFramedByTheBand) {
  ShowLargePicture();
  lens_->ImageArea1Click();
  PositionedLayer* lens = lens_->AreaLayer();
  RubberBandLayer* band = lens_->RubberBand();
  ASSERT_NE(lens, nullptr);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(lens_->ActiveLayer(), lens);
  // Viewport centre (262, 282) is bitmap (960, 540).
  EXPECT_EQ(lens->Location(), (FloatRect{896, 476, 1024, 604}));
  EXPECT_TRUE(lens->Scaled());
  EXPECT_TRUE(lens->MouseEvents());
  EXPECT_EQ(band->ChildLayer(), lens);
  EXPECT_EQ(band->Options(), 0xA0000000u);
  EXPECT_EQ(band->MinWidth(), 1.0f);
  EXPECT_EQ(band->MinHeight(), 1.0f);
  EXPECT_EQ(band->Location(), lens->Location());
  EXPECT_TRUE(band->Scaled());
  ASSERT_EQ(view_.Layers().Count(), 2);
  EXPECT_EQ(&view_.Layers().At(0), lens);
  EXPECT_EQ(&view_.Layers().At(1), band);

  // Each repaint paints the lens, the partial image and the status text.
  EXPECT_TRUE(lens_->AreaBitmap().Empty());
  view_.Compose();
  ASSERT_EQ(status_, std::vector<std::string>{"Width  128  Height  128"});
  const Bitmap32& partial = lens_->AreaBitmap();
  ASSERT_EQ(partial.Width(), 128);
  ASSERT_EQ(partial.Height(), 128);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) ASSERT_EQ(partial.Pixel(x, y), Tag(896 + x, 476 + y)) << x << "," << y;
  }
}

TEST_F(ImageAreaLensTest, ImageAreaTwiceRemovesTheLensAndKeepsThePartialImageAndStatus) {
  ShowLargePicture();
  lens_->ImageArea1Click();
  RubberBandLayer* band = lens_->RubberBand();
  view_.Compose();
  const Bitmap32 partial = lens_->AreaBitmap();
  lens_->ImageArea1Click();
  EXPECT_EQ(lens_->ActiveLayer(), nullptr);
  EXPECT_EQ(lens_->AreaLayer(), nullptr);
  ASSERT_EQ(view_.Layers().Count(), 1);  // the band stays, hidden, deaf, empty
  EXPECT_EQ(&view_.Layers().At(0), band);
  EXPECT_EQ(band->Options(), 0u);
  EXPECT_EQ(band->ChildLayer(), nullptr);
  view_.Compose();
  EXPECT_EQ(status_.size(), 1u);
  EXPECT_TRUE(lens_->AreaBitmap() == partial);

  // Back on: the same band, above the new lens.
  lens_->ImageArea1Click();
  EXPECT_EQ(lens_->RubberBand(), band);
  ASSERT_EQ(view_.Layers().Count(), 2);
  EXPECT_EQ(&view_.Layers().At(1), band);
  EXPECT_EQ(band->ChildLayer(), lens_->AreaLayer());
}

TEST_F(ImageAreaLensTest, TheZoomIsReadAtEveryPaintAndItsChangeRepaintsOnlyAPicture) {
  lens_->RxSpinEdit1Change();
  EXPECT_EQ(view_.repaints, 0);
  ShowLargePicture();
  lens_->ImageArea1Click();
  view_.Compose();
  zoom_ = 2.0;
  const int before = view_.repaints;
  lens_->RxSpinEdit1Change();
  EXPECT_EQ(view_.repaints, before + 1);
  view_.Compose();
  // Lens at view (198, 218): the centre pixel (262, 282) is bitmap
  // (960, 540), and stays there.
  EXPECT_EQ(lens_->AreaBitmap().Pixel(64, 64), Tag(960, 540));
  EXPECT_EQ(lens_->AreaBitmap().Pixel(0, 0), Tag(928, 508));
}

TEST_F(ImageAreaLensTest, RenewingAfterAGrab) {
  lens_->RenewLens(true);  // no lens shown: none made
  EXPECT_EQ(view_.Layers().Count(), 0);
  ShowLargePicture();
  lens_->ImageArea1Click();
  lens_->AreaLayer()->SetLocation({0, 0, 30, 30});
  // A new picture: a fresh 128-pixel lens at the centre.
  view_.SetPicture(testing::TaggedPicture(300, 200));
  lens_->RenewLens(true);
  ASSERT_NE(lens_->ActiveLayer(), nullptr);
  EXPECT_EQ(lens_->AreaLayer()->Location(), (FloatRect{86, 36, 214, 164}));
  EXPECT_EQ(view_.Layers().Count(), 2);
  EXPECT_EQ(lens_->RubberBand()->ChildLayer(), lens_->AreaLayer());
  // A failed grab: no lens.
  view_.SetPicture({});
  lens_->RenewLens(false);
  EXPECT_EQ(lens_->ActiveLayer(), nullptr);
  EXPECT_EQ(lens_->AreaLayer(), nullptr);
  EXPECT_EQ(view_.Layers().Count(), 1);
}

TEST_F(ImageAreaLensTest, APressOnAnUnframedLensFramesIt) {
  ShowLargePicture();
  PositionedLayer& loose = lens_->NewAreaLayer();
  EXPECT_EQ(lens_->ActiveLayer(), nullptr);
  LayerMouseEvent press;
  press.button = LayerMouseEvent::Button::Left;
  press.position = {262, 282};
  ASSERT_TRUE(view_.Layers().MouseDown(press));
  view_.Layers().MouseUp(press);
  EXPECT_EQ(lens_->ActiveLayer(), &loose);
  EXPECT_EQ(lens_->RubberBand()->ChildLayer(), &loose);
}

TEST_F(ImageAreaLensTest, CtrlDragOfTheRightHandleMovesTheLeftEdgeToo) {
  ShowLargePicture();
  lens_->ImageArea1Click();
  // The lens spans view (198, 218) to (326, 346); the right handle is at
  // (326, 282).
  LayerMouseEvent e;
  e.button = LayerMouseEvent::Button::Left;
  e.position = {326, 282};
  e.ctrl = true;
  e.leftDown = true;
  ASSERT_TRUE(view_.Layers().MouseDown(e));
  e.button = LayerMouseEvent::Button::None;
  e.position = {336, 285};
  view_.Layers().MouseMove(e);
  EXPECT_EQ(lens_->AreaLayer()->Location(), (FloatRect{886, 476, 1034, 604}));
  // Back inward past the floor: 4 pixels wide, centred.
  e.position = {200, 285};
  view_.Layers().MouseMove(e);
  EXPECT_EQ(lens_->AreaLayer()->Location(), (FloatRect{958, 476, 962, 604}));
  // Ctrl let go mid-drag: a plain resize from the press, down to 1 pixel.
  e.ctrl = false;
  e.position = {100, 285};
  view_.Layers().MouseMove(e);
  EXPECT_EQ(lens_->AreaLayer()->Location(), (FloatRect{896, 476, 897, 604}));
  e.leftDown = false;
  view_.Layers().MouseUp(e);
}

TEST_F(ImageAreaLensTest, ALensTooLargeToHoldShowsThePictureEmptiesThePartialImageAndSaysWhy) {
  // A 2 × 2 picture stretched over 524 × 564: the 128-pixel lens is
  // 33536 × 36096 view pixels.
  Bitmap32 tiny(2, 2);
  tiny.SetPixel(0, 0, Tag(0, 0));
  tiny.SetPixel(1, 0, Tag(1, 0));
  tiny.SetPixel(0, 1, Tag(0, 1));
  tiny.SetPixel(1, 1, Tag(1, 1));
  view_.SetPicture(tiny);
  view_.SetScaleMode(ScaleMode::smNormal);
  lens_->ImageArea1Click();
  view_.Compose();
  ASSERT_EQ(lens_->PartialImage().Width(), 128);
  view_.SetScaleMode(ScaleMode::smStretch);
  const Bitmap32& shown = view_.Compose();
  EXPECT_EQ(status_.back(), "Width 33536  Height 36096");
  EXPECT_TRUE(lens_->AreaBitmap().Empty());
  try {
    lens_->PartialImage();
    ADD_FAILURE() << "the partial image of a lens that could not be made";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The lens picture is too large to make: 33536 x 36096");
  }
  // The plain picture, no black lens.
  EXPECT_EQ(shown.Pixel(100, 100), Tag(0, 0));
  EXPECT_EQ(shown.Pixel(400, 400), Tag(1, 1));
  // Off, the reason stays with the empty partial image; a lens made again
  // gives a picture again.
  lens_->ImageArea1Click();
  EXPECT_THROW(lens_->PartialImage(), Exception);
  view_.SetScaleMode(ScaleMode::smNormal);
  lens_->ImageArea1Click();
  view_.Compose();
  EXPECT_EQ(lens_->PartialImage().Width(), 128);
}

TEST_F(ImageAreaLensTest, ItsLayersLeaveTheViewWithIt) {
  ShowLargePicture();
  lens_->ImageArea1Click();
  lens_.reset();
  EXPECT_EQ(view_.Layers().Count(), 0);
  view_.Compose();
}

}  // namespace
}  // namespace vitrine
