#include "platform/qt/ImgView32.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTest>

#include <algorithm>
#include <memory>

#include "grab/ScaleModes.h"
#include "tests/support/ImageViewTestSupport.h"

namespace vitrine {
namespace {

using testing::kViewHeight;
using testing::kViewWidth;
using testing::Tag;
using SM = ScaleMode;

// What a pixel of the picture looks like on screen: RGB32 drops alpha.
QRgb OnScreen(std::uint32_t pixel) { return 0xFF000000u | (pixel & 0x00FFFFFFu); }

class ImgView32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 700);
    view_ = new TImgView32(window_.get());
    view_->setGeometry(0, 0, kViewWidth, kViewHeight);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Fills the view the way a grab does: clear, width, height, pixels, Changed.
  void Grab(int width, int height) {
    GrabTarget& target = *view_;
    target.Clear();
    target.SetWidth(width);
    target.SetHeight(height);
    Bitmap32& surface = target.Surface();
    for (int y = 0; y < target.Height(); ++y) {
      for (int x = 0; x < target.Width(); ++x) surface.SetPixel(x, y, Tag(x, y));
    }
    target.Changed();
  }

  QImage Shot() const { return view_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QRgb Background() const { return view_->palette().color(QPalette::Button).rgb(); }

  std::unique_ptr<QWidget> window_;
  TImgView32* view_ = nullptr;
};

TEST_F(ImgView32Test, LargePictureScrollBarsAndScreen) {
  Grab(1920, 1080);
  view_->SetScaleMode(SM::smNormal);
  const QScrollBar& h = *view_->HorizontalScrollBar();
  const QScrollBar& v = *view_->VerticalScrollBar();
  EXPECT_EQ(h.geometry(), QRect(0, 564, 524, 21));
  EXPECT_EQ(v.geometry(), QRect(524, 0, 21, 564));
  EXPECT_TRUE(h.isVisible());
  EXPECT_EQ(h.maximum(), 1396);
  EXPECT_EQ(h.pageStep(), 524);
  EXPECT_EQ(h.singleStep(), 8);
  EXPECT_EQ(h.value(), 698);
  EXPECT_EQ(v.maximum(), 516);
  EXPECT_EQ(v.pageStep(), 564);
  EXPECT_EQ(v.value(), 258);

  const QImage shot = Shot();
  ASSERT_EQ(shot.size(), QSize(kViewWidth, kViewHeight));
  EXPECT_EQ(shot.pixel(0, 0), OnScreen(Tag(698, 258)));
  EXPECT_EQ(shot.pixel(523, 563), OnScreen(Tag(1221, 821)));
  EXPECT_EQ(shot.pixel(300, 100), OnScreen(Tag(998, 358)));
  EXPECT_EQ(shot.pixel(534, 574), Background());  // the plain corner square
}

TEST_F(ImgView32Test, MovingTheScrollBarsScrollsThePicture) {
  Grab(1920, 1080);
  view_->SetScaleMode(SM::smNormal);
  QScrollBar& h = *view_->HorizontalScrollBar();
  h.setValue(0);
  EXPECT_EQ(view_->Layout().HorizontalScroll().Position(), 0);
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(0, 258)));
  h.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(8, 258)));
  h.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(532, 258)));
  view_->VerticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(Shot().pixel(0, 563), OnScreen(Tag(532, 1079)));
  // Choosing the shown mode again comes back to the middle.
  view_->SetScaleMode(SM::smNormal);
  EXPECT_EQ(h.value(), 698);
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(698, 258)));
}

TEST_F(ImgView32Test, SmallPictureCentredOnTheButtonFace) {
  Grab(300, 200);
  view_->SetScaleMode(SM::smNormal);
  EXPECT_EQ(view_->HorizontalScrollBar()->maximum(), 0);
  const QImage shot = Shot();
  EXPECT_EQ(shot.pixel(112, 182), OnScreen(Tag(0, 0)));
  EXPECT_EQ(shot.pixel(411, 381), OnScreen(Tag(299, 199)));
  EXPECT_EQ(shot.pixel(111, 182), Background());
  EXPECT_EQ(shot.pixel(412, 381), Background());
  EXPECT_EQ(view_->Mapping(), (ViewMapping{1, 1, 112, 182}));

  QPalette red = window_->palette();
  red.setColor(QPalette::Button, Qt::red);
  window_->setPalette(red);
  EXPECT_EQ(Shot().pixel(0, 0), QColor(Qt::red).rgb());
}

TEST_F(ImgView32Test, RadioChoiceStretchesAndClearEmpties) {
  Grab(2, 2);
  ASSERT_TRUE(ApplyScaleModeChoice(ScaleModeTable{}, 1, *view_));
  EXPECT_EQ(view_->GetScaleMode(), SM::smStretch);
  QImage shot = Shot();
  EXPECT_EQ(shot.pixel(261, 0), OnScreen(Tag(0, 0)));
  EXPECT_EQ(shot.pixel(262, 0), OnScreen(Tag(1, 0)));
  EXPECT_EQ(shot.pixel(523, 563), OnScreen(Tag(1, 1)));

  view_->Clear();
  EXPECT_EQ(view_->Width(), 0);
  EXPECT_EQ(view_->Mapping(), ViewMapping{});
  shot = Shot();
  for (QPoint p : {QPoint(0, 0), QPoint(261, 281), QPoint(523, 563)}) EXPECT_EQ(shot.pixel(p), Background());
}

TEST_F(ImgView32Test, ResizingTheViewKeepsTheMiddlePoint) {
  Grab(1920, 1080);
  view_->SetScaleMode(SM::smNormal);
  view_->ScrollTo(500, 100);
  view_->resize(345, 385);
  EXPECT_EQ(view_->GetViewportRect(), (ClipRect{0, 0, 324, 364}));
  EXPECT_EQ(view_->HorizontalScrollBar()->value(), 600);
  EXPECT_EQ(view_->VerticalScrollBar()->value(), 200);
  EXPECT_EQ(view_->HorizontalScrollBar()->pageStep(), 324);
  EXPECT_EQ(view_->HorizontalScrollBar()->geometry(), QRect(0, 364, 324, 21));
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(600, 200)));
}

TEST_F(ImgView32Test, CornerGripOnlyWhenAsked) {
  EXPECT_EQ(view_->findChild<QSizeGrip*>(), nullptr);
  view_->SetCornerGrip(true);
  const QSizeGrip* grip = view_->findChild<QSizeGrip*>();
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->geometry(), QRect(524, 564, 21, 21));
  view_->resize(400, 300);
  EXPECT_EQ(grip->geometry(), QRect(379, 279, 21, 21));
  view_->SetCornerGrip(false);
  EXPECT_EQ(view_->findChild<QSizeGrip*>(), nullptr);
}

TEST_F(ImgView32Test, ScaledLayerPaintsWhereThePictureIsAndTakesTheMouse) {
  Grab(1920, 1080);
  view_->SetScaleMode(SM::smNormal);  // bitmap (698, 258) at view (0, 0)
  Layer& layer = view_->Layers().Add();
  layer.SetScaled(true);
  layer.SetLocation({700, 260, 710, 270});
  layer.SetMouseEvents(true);
  constexpr std::uint32_t kMark = 0xFF00FF00u;
  layer.OnPaint = [](Layer& self, Bitmap32& buffer, const ClipRect& clip) {
    const FloatRect r = self.ViewRect();
    for (int y = std::max(static_cast<int>(r.top), clip.top); y < std::min(static_cast<int>(r.bottom), clip.bottom);
         ++y)
      for (int x = std::max(static_cast<int>(r.left), clip.left); x < std::min(static_cast<int>(r.right), clip.right);
           ++x)
        buffer.SetPixel(x, y, kMark);
  };
  std::vector<ViewPoint> presses;
  layer.OnMouseDown = [&](Layer&, const LayerMouseEvent& e) { presses.push_back(e.position); };
  QImage shot = Shot();
  EXPECT_EQ(shot.pixel(2, 2), OnScreen(kMark));
  EXPECT_EQ(shot.pixel(11, 11), OnScreen(kMark));
  EXPECT_EQ(shot.pixel(12, 12), OnScreen(Tag(710, 270)));

  QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));  // misses
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0], (ViewPoint{5, 6}));
  // A layer reaching under the plain corner square gets no press there.
  layer.SetLocation({698, 258, 1300, 900});
  QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(530, 570));
  EXPECT_EQ(presses.size(), 1u);
  layer.SetLocation({700, 260, 710, 270});

  // Scrolling moves the layer with the picture.
  view_->ScrollTo(690, 258);
  shot = Shot();
  EXPECT_EQ(shot.pixel(10, 2), OnScreen(kMark));
  EXPECT_EQ(shot.pixel(9, 2), OnScreen(Tag(699, 260)));
}

}  // namespace
}  // namespace vitrine
