#include "platform/qt/ImgView32.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "grab/ScaleModes.h"
#include "platform/imageview/RubberBandLayer.h"
#include "tests/support/ErrorBoxWatcher.h"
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
  // A left click on a view pixel (the ratio here is 1).
  void Click(ViewPoint p) { QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(p.x, p.y)); }
  QRgb Background() const { return view_->palette().color(QPalette::Button).rgb(); }

  std::unique_ptr<QWidget> window_;
  TImgView32* view_ = nullptr;
};

TEST_F(ImgView32Test, LargePictureScrollBarsAndScreen) {
  Grab(1920, 1080);
  view_->SetScaleMode(SM::smNormal);
  EXPECT_EQ(view_->HorizontalScrollBar().Geometry(), (ClipRect{0, 564, 524, 585}));
  EXPECT_EQ(view_->VerticalScrollBar().Geometry(), (ClipRect{524, 0, 545, 564}));
  EXPECT_EQ(view_->CornerRect(), (ClipRect{524, 564, 545, 585}));
  const ImageViewLayout& layout = view_->Layout();
  EXPECT_EQ(layout.HorizontalScroll().MaxPosition(), 1396);
  EXPECT_EQ(layout.HorizontalScroll().PageStep(), 524);
  EXPECT_EQ(layout.HorizontalScroll().Position(), 698);
  EXPECT_EQ(layout.VerticalScroll().MaxPosition(), 516);
  EXPECT_EQ(layout.VerticalScroll().PageStep(), 564);
  EXPECT_EQ(layout.VerticalScroll().Position(), 258);

  const QImage shot = Shot();
  ASSERT_EQ(shot.size(), QSize(kViewWidth, kViewHeight));
  EXPECT_EQ(shot.pixel(0, 0), OnScreen(Tag(698, 258)));
  EXPECT_EQ(shot.pixel(523, 563), OnScreen(Tag(1221, 821)));
  EXPECT_EQ(shot.pixel(300, 100), OnScreen(Tag(998, 358)));
  EXPECT_EQ(shot.pixel(534, 574), Background());  // the plain corner square
  // The bars are drawn beside the picture, not over it.
  EXPECT_NE(shot.pixel(524, 100), OnScreen(Tag(1222, 358)));
  EXPECT_NE(shot.pixel(300, 564), OnScreen(Tag(998, 822)));
}

TEST_F(ImgView32Test, ArrowsTrackAndThumbScrollThePicture) {
  Grab(1920, 1080);
  view_->SetScaleMode(SM::smNormal);
  ImageViewScrollBar& h = view_->HorizontalScrollBar();
  view_->ScrollTo(0, 258);
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(0, 258)));
  Click(h.PartCentre(QStyle::SC_ScrollBarAddLine));
  EXPECT_EQ(view_->Layout().HorizontalScroll().Position(), 8);
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(8, 258)));
  Click(h.PartCentre(QStyle::SC_ScrollBarAddPage));
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(532, 258)));
  Click(h.PartCentre(QStyle::SC_ScrollBarSubLine));
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(524, 258)));

  // Dragging the vertical thumb to the bottom end.
  ImageViewScrollBar& v = view_->VerticalScrollBar();
  const ViewPoint thumb = v.PartCentre(QStyle::SC_ScrollBarSlider);
  QTest::mousePress(view_, Qt::LeftButton, {}, QPoint(thumb.x, thumb.y));
  QTest::mouseMove(view_, QPoint(thumb.x, 1000));
  QTest::mouseRelease(view_, Qt::LeftButton, {}, QPoint(thumb.x, 1000));
  EXPECT_EQ(view_->Layout().VerticalScroll().Position(), 516);
  EXPECT_EQ(Shot().pixel(0, 563), OnScreen(Tag(524, 1079)));
  // Choosing the shown mode again comes back to the middle.
  view_->SetScaleMode(SM::smNormal);
  EXPECT_EQ(view_->Layout().HorizontalScroll().Position(), 698);
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(698, 258)));
}

// An odd viewport leaves the centred picture at a half pixel; arrows and
// the track keep the half, a thumb drag gives a whole position.
TEST_F(ImgView32Test, ArrowsKeepTheFloatPositionAndTheThumbSetsAWholeOne) {
  view_->resize(413 + kScrollBarSize, 427 + kScrollBarSize);
  Grab(1200, 900);
  view_->SetScaleMode(SM::smNormal);
  ASSERT_EQ(view_->Layout().VerticalScroll().Position(), 236.5f);
  ImageViewScrollBar& v = view_->VerticalScrollBar();
  Click(v.PartCentre(QStyle::SC_ScrollBarAddLine));
  EXPECT_EQ(view_->Layout().VerticalScroll().Position(), 244.5f);
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(394, 244)));  // n(−244.5) = −244; n(−393.5) = −394
  Click(v.PartCentre(QStyle::SC_ScrollBarSubPage));
  EXPECT_EQ(view_->Layout().VerticalScroll().Position(), 0);

  const ViewPoint thumb = v.PartCentre(QStyle::SC_ScrollBarSlider);
  QTest::mousePress(view_, Qt::LeftButton, {}, QPoint(thumb.x, thumb.y));
  QTest::mouseMove(view_, QPoint(thumb.x, thumb.y + 40));
  QTest::mouseRelease(view_, Qt::LeftButton, {}, QPoint(thumb.x, thumb.y + 40));
  const float dragged = view_->Layout().VerticalScroll().Position();
  EXPECT_GT(dragged, 0);
  EXPECT_EQ(dragged, std::round(dragged));
}

TEST_F(ImgView32Test, TheWheelOverABarScrollsByLines) {
  Grab(1920, 1080);
  view_->SetScaleMode(SM::smNormal);
  const ViewPoint onBar = view_->VerticalScrollBar().PartCentre(QStyle::SC_ScrollBarAddPage);
  QWheelEvent down(QPointF(onBar.x, onBar.y), QPointF(view_->mapToGlobal(QPoint(onBar.x, onBar.y))), QPoint(),
                   QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view_, &down);
  EXPECT_EQ(view_->Layout().VerticalScroll().Position(), 258 + 8 * QApplication::wheelScrollLines());
}

// Runs at device pixel ratios 1, 1.25 and 2 (see tests/CMakeLists.txt): the
// view works in device pixels, so the picture is never resampled, the bars
// stay 21 pixels thick and the mouse arrives in device pixels.
TEST_F(ImgView32Test, DevicePixelsShowOneBitmapPixelPerScreenPixel) {
  const double ratio = view_->devicePixelRatioF();
  const auto device = [ratio](int logical) { return static_cast<int>(std::lround(logical * ratio)); };
  view_->resize(436, 468);  // 545 × 585 device pixels at 120 dpi
  ASSERT_EQ(view_->Layout().ViewWidth(), device(436));
  ASSERT_EQ(view_->Layout().ViewHeight(), device(468));
  const int vw = device(436) - kScrollBarSize;
  const int vh = device(468) - kScrollBarSize;
  EXPECT_EQ(view_->HorizontalScrollBar().Geometry(), (ClipRect{0, vh, vw, vh + kScrollBarSize}));
  EXPECT_EQ(view_->VerticalScrollBar().Geometry(), (ClipRect{vw, 0, vw + kScrollBarSize, vh}));

  Grab(300, 200);
  view_->SetScaleMode(SM::smNormal);
  const ClipRect rect = view_->Layout().PictureRect();
  ASSERT_EQ(rect.Width(), 300);
  ASSERT_EQ(rect.Height(), 200);
  const QImage shot = Shot();
  ASSERT_EQ(shot.size(), QSize(device(436), device(468)));
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) wrong += shot.pixel(rect.left + x, rect.top + y) != OnScreen(Tag(x, y)) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0);
  for (const QPoint outside : {QPoint(rect.left - 1, rect.top), QPoint(rect.right, rect.top),
                               QPoint(rect.left, rect.top - 1), QPoint(rect.left, rect.bottom)}) {
    EXPECT_EQ(shot.pixel(outside), Background()) << outside.x() << "," << outside.y();
  }

  PositionedLayer& layer = view_->Layers().Add();
  layer.SetLocation({0, 0, 400, 400});
  layer.SetMouseEvents(true);
  std::vector<ViewPoint> presses;
  layer.OnMouseDown = [&](Layer&, const LayerMouseEvent& e) { presses.push_back(e.position); };
  QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(40, 24));
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0], (ViewPoint{device(40), device(24)}));
}

TEST_F(ImgView32Test, SmallPictureCentredOnTheButtonFace) {
  Grab(300, 200);
  view_->SetScaleMode(SM::smNormal);
  EXPECT_EQ(view_->Layout().HorizontalScroll().MaxPosition(), 0);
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
  EXPECT_EQ(view_->Layout().HorizontalScroll().Position(), 600);
  EXPECT_EQ(view_->Layout().VerticalScroll().Position(), 200);
  EXPECT_EQ(view_->HorizontalScrollBar().Geometry(), (ClipRect{0, 364, 324, 385}));
  EXPECT_EQ(Shot().pixel(0, 0), OnScreen(Tag(600, 200)));
}

TEST_F(ImgView32Test, CornerGripOnlyWhenAsked) {
  // Pixels of the corner square that differ from the plain button face.
  const auto marks = [this] {
    const QImage shot = Shot();
    const ClipRect corner = view_->CornerRect();
    int count = 0;
    for (int y = corner.top; y < corner.bottom; ++y) {
      for (int x = corner.left; x < corner.right; ++x) count += shot.pixel(x, y) != Background() ? 1 : 0;
    }
    return count;
  };
  EXPECT_EQ(marks(), 0);
  view_->SetCornerGrip(true);
  EXPECT_TRUE(view_->CornerGrip());
  EXPECT_GT(marks(), 0);
  view_->resize(400, 300);
  EXPECT_EQ(view_->CornerRect(), (ClipRect{379, 279, 400, 300}));
  EXPECT_GT(marks(), 0);
  view_->SetCornerGrip(false);
  EXPECT_EQ(marks(), 0);
}

TEST_F(ImgView32Test, ScaledLayerPaintsWhereThePictureIsAndTakesTheMouse) {
  Grab(1920, 1080);
  view_->SetScaleMode(SM::smNormal);  // bitmap (698, 258) at view (0, 0)
  PositionedLayer& layer = view_->Layers().Add();
  layer.SetScaled(true);
  layer.SetLocation({700, 260, 710, 270});
  layer.SetMouseEvents(true);
  constexpr std::uint32_t kMark = 0xFF00FF00u;
  layer.OnPaint = [](Layer& self, Bitmap32& buffer, const ClipRect& clip) {
    const FloatRect r = static_cast<PositionedLayer&>(self).ViewRect();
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

// A mouse move as the window system delivers it, with the buttons held and
// the keyboard's modifiers.
void MoveWith(QWidget* widget, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons, modifiers);
  QApplication::sendEvent(widget, &move);
}

TEST_F(ImgView32Test, LayersGetTheButtonsAndKeysOfEachMouseEvent) {
  Grab(300, 200);
  PositionedLayer& layer = view_->Layers().Add();
  layer.SetLocation({0, 0, 100, 100});
  layer.SetMouseEvents(true);
  std::vector<LayerMouseEvent> seen;
  const auto record = [&](Layer&, const LayerMouseEvent& e) { seen.push_back(e); };
  layer.OnMouseDown = record;
  layer.OnMouseMove = record;
  layer.OnMouseUp = record;
  QTest::mousePress(view_, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 20));
  MoveWith(view_, QPoint(30, 25), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::mouseRelease(view_, Qt::LeftButton, Qt::AltModifier, QPoint(31, 26));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].button, LayerMouseEvent::Button::Left);
  EXPECT_TRUE(seen[0].ctrl && seen[0].leftDown && !seen[0].shift);
  EXPECT_EQ(seen[1].button, LayerMouseEvent::Button::None);
  EXPECT_EQ(seen[1].position, (ViewPoint{30, 25}));
  EXPECT_TRUE(seen[1].ctrl && seen[1].shift && seen[1].leftDown);
  EXPECT_EQ(seen[2].button, LayerMouseEvent::Button::Left);
  EXPECT_TRUE(seen[2].alt && !seen[2].leftDown && !seen[2].ctrl);
}

TEST_F(ImgView32Test, TheCursorIsTheOneTheLayerUnderTheMouseAsksFor) {
  Grab(300, 200);
  auto& band = view_->Layers().Add<RubberBandLayer>();
  band.SetLocation({100, 100, 200, 160});
  band.SetOptions(0xB0000000u);
  MoveWith(view_, QPoint(200, 130), Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(view_->cursor().shape(), Qt::SizeHorCursor);
  MoveWith(view_, QPoint(150, 130), Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(view_->cursor().shape(), Qt::SizeAllCursor);
  MoveWith(view_, QPoint(100, 160), Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(view_->cursor().shape(), Qt::SizeBDiagCursor);
  MoveWith(view_, QPoint(300, 300), Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(view_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ImgView32Test, ALayerFailingInItsPaintIsReportedAfterThePaintOnce) {
  Grab(300, 200);
  PositionedLayer& layer = view_->Layers().Add();
  int paints = 0;
  bool failing = true;
  layer.OnPaint = [&](Layer&, Bitmap32&, const ClipRect&) {
    ++paints;
    if (failing) throw std::runtime_error("lens broke");
  };
  const testing::ErrorBoxWatcher boxes;
  view_->repaint();
  view_->repaint();
  // The paints are over and nothing was shown inside them; the box comes
  // once, from the event loop.
  EXPECT_EQ(paints, 2);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes().empty() && QApplication::activeModalWidget() == nullptr; }));
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("lens broke."));
  // Failing on: no chain of boxes. Once a paint succeeded, a new failure
  // is reported again.
  view_->repaint();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  failing = false;
  view_->repaint();
  failing = true;
  view_->repaint();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return boxes.Boxes().size() == 2 && QApplication::activeModalWidget() == nullptr; }));
  // The picture was still shown.
  EXPECT_EQ(Shot().pixel(150, 190), OnScreen(Tag(38, 8)));
}

}  // namespace
}  // namespace vitrine
