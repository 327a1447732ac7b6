// The "Image Area" lens in the main window, on pictures grabbed from real
// windows, driven through the real menus, spin edit and mouse events.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "grab/ImageAreaLens.h"
#include "platform/imageview/RubberBandLayer.h"
#include "platform/qt/DpiScale.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/RealSpinEdit.h"
#include "platform/qt/StatusBar.h"
#include "tests/support/EventCounter.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/Patterns.h"

namespace vitrine {
namespace {

using testing::Pattern;

class MainWindowLens : public testing::MainWindowFixture {
 protected:
  // A shown window with `picture` drawn in it, selected in the tree and
  // grabbed with GRAB.
  xcb_window_t Grab(const Bitmap32& picture) {
    const xcb_window_t window = Shown(picture);
    Select(window);
    QTest::mouseClick(form_->cyBitBtn1, Qt::LeftButton);
    return window;
  }

  TImgView32& View() { return *form_->ImgView321; }
  // The lens's rectangle in view pixels, as painted.
  ClipRect LensRect() {
    const FloatRect r = form_->AreaLayer()->ViewRect();
    return {RoundHalfEven(r.left), RoundHalfEven(r.top), RoundHalfEven(r.right), RoundHalfEven(r.bottom)};
  }
  QString Panel1() const { return form_->StatusBar1->PanelText(1); }

  // A mouse move with the buttons held and the keys down, as the window
  // system reports it.
  void MoveTo(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QMouseEvent move(QEvent::MouseMove, at, View().mapToGlobal(at), Qt::NoButton, Qt::LeftButton, keys);
    QApplication::sendEvent(&View(), &move);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QTest::mousePress(&View(), Qt::LeftButton, keys, from);
    MoveTo((from + to) / 2, keys);
    MoveTo(to, keys);
    QTest::mouseRelease(&View(), Qt::LeftButton, keys, to);
  }
};

TEST_F(MainWindowLens, ImageAreaOnAnEmptyPictureDoesNothing) {
  form_->ImageArea1->trigger();
  EXPECT_EQ(form_->ActiveLayer(), nullptr);
  EXPECT_EQ(View().Layers().Count(), 0);
  ASSERT_NE(AreaBitmap, nullptr);
  EXPECT_TRUE(AreaBitmap->Empty());
  EXPECT_TRUE(Panel1().isEmpty());
}

TEST_F(MainWindowLens, TheLensShowsThePictureUnderItAndTwiceTakesItOff) {
  const Bitmap32 pattern = Pattern(300, 200, 4);
  Grab(pattern);
  form_->ImageArea2->trigger();  // the pop-up menu's item
  ASSERT_NE(form_->ActiveLayer(), nullptr);
  EXPECT_EQ(form_->ActiveLayer(), form_->AreaLayer());
  const FloatRect at = form_->AreaLayer()->Location();
  EXPECT_EQ(at.Width(), 128.0f);
  EXPECT_EQ(at.Height(), 128.0f);
  // At the viewport's centre.
  const ClipRect viewport = View().GetViewportRect();
  EXPECT_EQ(View().ViewToBitmap({viewport.right / 2, viewport.bottom / 2}),
            (BitmapPoint{static_cast<int>(at.left) + 64, static_cast<int>(at.top) + 64}));

  View().repaint();
  EXPECT_EQ(Panel1(), QStringLiteral("Width  128  Height  128"));
  ASSERT_EQ(AreaBitmap->Width(), 128);
  ASSERT_EQ(AreaBitmap->Height(), 128);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      ASSERT_EQ(AreaBitmap->Pixel(x, y), pattern.Pixel(static_cast<int>(at.left) + x, static_cast<int>(at.top) + y))
          << x << "," << y;
    }
  }
  // What the screen shows inside the bevel is the partial image.
  const ClipRect r = LensRect();
  EXPECT_EQ(View().grab().toImage().pixel(r.left + 64, r.top + 64), AreaBitmap->Pixel(64, 64));

  const Bitmap32 partial = *AreaBitmap;
  form_->ImageArea1->trigger();
  EXPECT_EQ(form_->ActiveLayer(), nullptr);
  EXPECT_EQ(form_->AreaLayer(), nullptr);
  EXPECT_EQ(View().Layers().Count(), 1);  // the band, hidden
  EXPECT_FALSE(form_->RubberBand()->Visible());
  View().repaint();
  EXPECT_TRUE(*AreaBitmap == partial);
  EXPECT_EQ(Panel1(), QStringLiteral("Width  128  Height  128"));
}

TEST_F(MainWindowLens, AGrabRenewsAShownLensAtTheCentreAndAFailedGrabLeavesNone) {
  Grab(Pattern(300, 200, 5));
  form_->ImageArea1->trigger();
  form_->AreaLayer()->SetLocation({0, 0, 40, 30});
  const Bitmap32 second = Pattern(420, 260, 6);
  const xcb_window_t window = Grab(second);
  ASSERT_NE(form_->ActiveLayer(), nullptr);
  const FloatRect at = form_->AreaLayer()->Location();
  EXPECT_EQ(at.Width(), 128.0f);
  const ClipRect viewport = View().GetViewportRect();
  EXPECT_EQ(View().ViewToBitmap({viewport.right / 2, viewport.bottom / 2}),
            (BitmapPoint{static_cast<int>(at.left) + 64, static_cast<int>(at.top) + 64}));
  View().repaint();
  EXPECT_EQ(AreaBitmap->Pixel(0, 0), second.Pixel(static_cast<int>(at.left), static_cast<int>(at.top)));
  EXPECT_EQ(form_->RubberBand()->ChildLayer(), form_->AreaLayer());

  client_.Destroy(window);
  QTest::mouseClick(form_->cyBitBtn1, Qt::LeftButton);
  EXPECT_TRUE(form_->Label6->isVisible());
  EXPECT_EQ(form_->ActiveLayer(), nullptr);
  EXPECT_EQ(form_->AreaLayer(), nullptr);
  EXPECT_EQ(View().Layers().Count(), 1);
}

TEST_F(MainWindowLens, TheZoomEditRepaintsTheLensOnlyOverAPicture) {
  RealSpinEdit& zoom = *form_->RxSpinEdit1;
  EXPECT_EQ(zoom.value(), 1.0);
  EXPECT_EQ(zoom.singleStep(), 0.1);
  EXPECT_EQ(zoom.minimum(), 0.0001);
  EXPECT_EQ(zoom.maximum(), 100000.0);

  testing::EventCounter paints(View(), QEvent::Paint);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  const int quiet = paints.count;
  zoom.setValue(2.0);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.count, quiet);  // empty picture: no repaint

  const Bitmap32 pattern = Pattern(300, 200, 7);
  Grab(pattern);
  form_->ImageArea1->trigger();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  const int before = paints.count;
  // Typed text that is no number reads as the minimum.
  zoom.selectAll();
  QTest::keyClicks(&zoom, "abc");
  EXPECT_EQ(zoom.value(), 0.0001);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_GT(paints.count, before);
  // At that zoom only the pixels at the lens centre take buffer pixels.
  EXPECT_EQ(AreaBitmap->Pixel(0, 0), 0xFF000000u);

  zoom.selectAll();
  QTest::keyClicks(&zoom, "2");
  EXPECT_EQ(zoom.value(), 2.0);
  View().repaint();
  const FloatRect at = form_->AreaLayer()->Location();
  // 2 × 2 blocks about the centre, which stays.
  EXPECT_EQ(AreaBitmap->Pixel(64, 64), pattern.Pixel(static_cast<int>(at.left) + 64, static_cast<int>(at.top) + 64));
  EXPECT_EQ(AreaBitmap->Pixel(0, 0), pattern.Pixel(static_cast<int>(at.left) + 32, static_cast<int>(at.top) + 32));
  EXPECT_EQ(AreaBitmap->Pixel(1, 1), AreaBitmap->Pixel(0, 0));
}

TEST_F(MainWindowLens, DragsWithTheMouseMoveAndResizeTheLens) {
  Grab(Pattern(300, 200, 8));
  form_->ImageArea1->trigger();
  PositionedLayer& lens = *form_->AreaLayer();
  const FloatRect start = lens.Location();

  // Inside: a move.
  ClipRect r = LensRect();
  Drag({r.left + 64, r.top + 64}, {r.left + 84, r.top + 74});
  EXPECT_EQ(lens.Location(), (FloatRect{start.left + 20, start.top + 10, start.right + 20, start.bottom + 10}));
  // Ctrl on the inside: still a move.
  r = LensRect();
  Drag({r.left + 64, r.top + 64}, {r.left + 54, r.top + 54}, Qt::ControlModifier);
  EXPECT_EQ(lens.Location(), (FloatRect{start.left + 10, start.top, start.right + 10, start.bottom}));

  // The right handle: the right edge alone.
  const FloatRect moved = lens.Location();
  r = LensRect();
  const int midY = (r.top + r.bottom) / 2;
  Drag({r.right, midY}, {r.right + 15, midY + 3});
  EXPECT_EQ(lens.Location(), (FloatRect{moved.left, moved.top, moved.right + 15, moved.bottom}));
  // With Ctrl the left edge goes out by as much: the centre stays.
  const FloatRect wide = lens.Location();
  r = LensRect();
  Drag({r.right, midY}, {r.right + 10, midY}, Qt::ControlModifier);
  EXPECT_EQ(lens.Location(), (FloatRect{wide.left - 10, wide.top, wide.right + 10, wide.bottom}));
  View().repaint();
  EXPECT_EQ(Panel1(), QStringLiteral("Width  163  Height  128"));

  // Without Ctrl never below 1 × 1; with Ctrl never below 4 × 4.
  r = LensRect();
  const FloatRect big = lens.Location();
  Drag({r.right, r.bottom}, {r.left - 300, r.top - 300});
  EXPECT_EQ(lens.Location(), (FloatRect{big.left, big.top, big.left + 1, big.top + 1}));
  form_->RubberBand()->SetLocation(big);  // the band passes it on to the lens
  r = LensRect();
  Drag({r.right, r.bottom}, {r.left - 300, r.top - 300}, Qt::ControlModifier);
  const float cx = (big.left + big.right) / 2;
  const float cy = (big.top + big.bottom) / 2;
  EXPECT_EQ(lens.Location(), (FloatRect{cx - 2, cy - 2, cx + 2, cy + 2}));
  // The band follows the lens in all of it.
  EXPECT_EQ(form_->RubberBand()->Location(), lens.Location());
}

// The zoom edit, at its designed width, shows its maximum whole, and its
// other values in their shortest form.
TEST_F(MainWindowLens, TheZoomEditShowsItsMaximumWhole) {
  RealSpinEdit& zoom = *form_->RxSpinEdit1;
  QLineEdit& line = *zoom.findChild<QLineEdit*>();
  ASSERT_EQ(zoom.width(), DpiScale::ForScreen()(83));
  struct Shown {
    double value;
    const char* text;
  };
  for (const Shown& c : {Shown{100000.0, "100000"}, Shown{1.0, "1"}, Shown{1.5, "1.5"}, Shown{0.0001, "0.0001"}}) {
    zoom.setValue(c.value);
    EXPECT_EQ(line.text().toStdString(), c.text);
    // The line edit keeps two pixels of its own at each side of the text.
    const QMargins margins = line.textMargins();
    const int room = line.contentsRect().width() - margins.left() - margins.right() - 4;
    EXPECT_LE(line.fontMetrics().horizontalAdvance(line.text()), room) << c.text;
  }
}
}  // namespace
}  // namespace vitrine
