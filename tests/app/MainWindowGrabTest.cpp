// GRAB in the main window, against real windows with known pictures.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/qt/DpiScale.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/Panel.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/Patterns.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/QtWindows.h"
#include "tests/support/RealUser.h"

namespace vitrine {
namespace {

using testing::HeldBytes;
using testing::Pattern;
using testing::RealUser;
using testing::ServerSharedBytes;
using testing::SyncQt;

class MainWindowGrab : public testing::MainWindowFixture {
 protected:
  void PressGrab() { QTest::mouseClick(form_->cyBitBtn1, Qt::LeftButton); }

  void ChooseMode(int index) {
    QTest::mouseClick(form_->rgScaleMode->Item(index), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(form_->rgScaleMode->ItemIndex(), index);
  }

  const Bitmap32& Picture() { return form_->ImgView321->Bitmap(); }
};

TEST_F(MainWindowGrab, GrabShowsTheWindowPixelForPixelAtOneToOne) {
  const Bitmap32 pattern = Pattern(300, 200, 3);
  Select(Shown(pattern));
  ChooseMode(1);  // Stretch: the grab must bring Normal back
  PressGrab();
  EXPECT_EQ(Picture(), pattern);
  EXPECT_EQ(form_->rgScaleMode->ItemIndex(), 0);
  EXPECT_EQ(form_->ImgView321->GetScaleMode(), ScaleMode::smNormal);
  EXPECT_FALSE(form_->Label6->isVisible());

  // What the view paints: the picture one to one, centred in the viewport.
  const ClipRect rect = form_->ImgView321->Layout().PictureRect();
  EXPECT_EQ(rect.right - rect.left, 300);
  EXPECT_EQ(rect.bottom - rect.top, 200);
  const Bitmap32& shown = form_->ImgView321->ComposeBackBuffer();
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{299, 0}, std::pair{150, 100}, std::pair{299, 199}}) {
    EXPECT_EQ(shown.Pixel(rect.left + x, rect.top + y), pattern.Pixel(x, y)) << x << "," << y;
  }
}

TEST_F(MainWindowGrab, TheScaleModeRadioRescalesTheGrabbedPicture) {
  const Bitmap32 pattern = Pattern(40, 30, 5);
  Select(Shown(pattern));
  PressGrab();
  ASSERT_EQ(Picture(), pattern);
  const ClipRect viewport = form_->ImgView321->GetViewportRect();
  struct ModeCase {
    int index;
    ScaleMode mode;
    bool fillsViewport;
  };
  for (const auto& c : {ModeCase{1, ScaleMode::smStretch, true}, ModeCase{2, ScaleMode::smScale, false},
                        ModeCase{3, ScaleMode::smResize, false}, ModeCase{0, ScaleMode::smNormal, false}}) {
    ChooseMode(c.index);
    EXPECT_EQ(form_->ImgView321->GetScaleMode(), c.mode);
    const ClipRect rect = form_->ImgView321->Layout().PictureRect();
    if (c.fillsViewport) {
      EXPECT_EQ(rect.right - rect.left, viewport.right - viewport.left);
      EXPECT_EQ(rect.bottom - rect.top, viewport.bottom - viewport.top);
    }
    // The last view pixel of the picture shows its last bitmap pixel.
    const Bitmap32& shown = form_->ImgView321->ComposeBackBuffer();
    EXPECT_EQ(shown.Pixel(rect.right - 1, rect.bottom - 1), pattern.Pixel(39, 29)) << c.index;
  }
  EXPECT_EQ(Picture(), pattern);  // modes change the display, never the picture
}

TEST_F(MainWindowGrab, ConsecutiveGrabsKeepNothingOfTheEarlierPicture) {
  const xcb_window_t large = Shown(Pattern(320, 240, 7));
  const Bitmap32 small = Pattern(64, 48, 8);
  const xcb_window_t second = Shown(small);
  Select(large);
  PressGrab();
  Select(second);
  PressGrab();
  EXPECT_EQ(Picture(), small);
}

TEST_F(MainWindowGrab, GoneAndMinimisedWindowsShowTheNoticeAndAnEmptyView) {
  const xcb_window_t gone = Shown(Pattern(50, 50, 1));
  const xcb_window_t minimised = Shown(Pattern(60, 40, 2), /*managed=*/true);
  for (const bool iconify : {false, true}) {
    SCOPED_TRACE(iconify ? "minimised" : "destroyed");
    Select(Shown(Pattern(30, 30, 9)));
    PressGrab();
    ASSERT_FALSE(Picture().Empty());
    Select(iconify ? minimised : gone);
    if (iconify) {
      ASSERT_TRUE(client_.IconifyAndWait(minimised));
    } else {
      client_.Destroy(gone);
    }
    ChooseMode(1);
    PressGrab();
    EXPECT_TRUE(form_->Label6->isVisible());
    EXPECT_TRUE(Picture().Empty());
    EXPECT_EQ(form_->rgScaleMode->ItemIndex(), 0);  // "Normal" is still chosen
    EXPECT_EQ(form_->ImgView321->GetScaleMode(), ScaleMode::smNormal);
  }
  // The next grab that succeeds hides it again.
  Select(Shown(Pattern(30, 30, 4)));
  PressGrab();
  EXPECT_FALSE(form_->Label6->isVisible());
}

// A picture that goes, for a failed grab (Size is ZERO) or a smaller
// picture, gives its memory back to the system, and the memory the X server
// wrote it into goes with it: pictures of a window on the screen, of one
// larger than the screen, and of a smaller one after those.
TEST_F(MainWindowGrab, APictureThatGoesGivesItsMemoryBackToTheSystem) {
  const xcb_window_t minimised = Shown(Pattern(60, 40, 2), /*managed=*/true);
  const xcb_window_t small = Shown(Pattern(64, 48, 3));
  struct Size {
    const char* what;
    int width;
    int height;
  };
  const Size sizes[] = {
      {"on the screen", 1800, 1000}, {"larger than the screen", 3000, 2400}, {"smaller after that", 2400, 2000}};
  std::vector<xcb_window_t> windows;
  for (const Size& size : sizes) windows.push_back(Shown(Bitmap32(size.width, size.height), false, QPoint(0, 0)));
  // Lists the minimised window too.
  form_->Visible->click();
  ASSERT_TRUE(form_->Visible->isChecked());
  // Whatever the first grabs make for good (the view's buffers, the
  // connection's) is there before the count starts.
  Select(small);
  PressGrab();
  ASSERT_EQ(Picture().Width(), 64);
  Select(minimised);
  ASSERT_TRUE(client_.IconifyAndWait(minimised));
  PressGrab();
  ASSERT_TRUE(form_->Label6->isVisible());
  // What the process holds once what other threads let go of meanwhile
  // (the toolkit's painting threads come and go) has gone, at most a
  // moment later; a picture kept for good is still counted then.
  const auto HeldSettled = [](std::size_t limit) {
    std::size_t held = HeldBytes();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         held > limit && std::chrono::steady_clock::now() < until; held = HeldBytes()) {
      QTest::qWait(20);
    }
    return held;
  };
  // The start is the least held over a moment, for the same reason.
  std::size_t before = HeldBytes();
  for (int i = 0; i < 10; ++i) {
    QTest::qWait(20);
    before = std::min(before, HeldBytes());
  }
  const std::size_t serverBefore = ServerSharedBytes();
  ASSERT_NE(serverBefore, 0u) << "the X server's memory is not readable: run under scripts/with-display";
  // Room for what a grab and a repaint take for themselves meanwhile; under
  // AddressSanitizer also for its shadow of the memory touched, which it
  // keeps. Below the smallest picture (6.9 MiB), so a kept one shows.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kSlack = std::size_t{6} << 20;
#else
  constexpr std::size_t kSlack = std::size_t{4} << 20;
#endif

  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i].what);
    const auto bytes = static_cast<std::size_t>(sizes[i].width) * static_cast<std::size_t>(sizes[i].height) * 4;
    Select(windows[i]);
    PressGrab();
    ASSERT_EQ(Picture().Width(), sizes[i].width);
    ASSERT_EQ(Picture().Height(), sizes[i].height);
    // The count sees the picture.
    EXPECT_GE(HeldBytes(), before + bytes * 9 / 10);
    // Size is ZERO: the view is emptied, and its memory goes.
    Select(minimised);
    PressGrab();
    ASSERT_TRUE(form_->Label6->isVisible());
    ASSERT_TRUE(Picture().Empty());
    EXPECT_LE(HeldSettled(before + kSlack), before + kSlack)
        << "held " << (HeldBytes() - before) / 1024 << " kB beyond the start";
    // The server has let go of the memory once it has handled the
    // program's requests so far (a round trip on its connection).
    ASSERT_TRUE(desktop_->Windows().WindowExists(windows[i]));
    EXPECT_LE(ServerSharedBytes(), serverBefore + kSlack)
        << "the server holds " << (ServerSharedBytes() - serverBefore) / 1024 << " kB beyond the start";
    // A smaller picture in place of this one keeps no more than its own.
    Select(windows[i]);
    PressGrab();
    Select(small);
    PressGrab();
    ASSERT_EQ(Picture().Width(), 64);
    EXPECT_LE(HeldSettled(before + kSlack), before + kSlack)
        << "held " << (HeldBytes() - before) / 1024 << " kB beyond the start";
  }
}

TEST_F(MainWindowGrab, GrabWithNothingSelectedOnlyHidesTheNotice) {
  ASSERT_EQ(form_->SelectedHandle, 0u);
  form_->Label6->show();
  form_->Grab1->trigger();
  EXPECT_FALSE(form_->Label6->isVisible());
  EXPECT_TRUE(Picture().Empty());
  // The view keeps the mode it was loaded with: Normal was never applied.
  EXPECT_EQ(form_->ImgView321->GetScaleMode(), ScaleMode::smScale);
}

// What reaches the screen, read back from the X server, and the window's
// sizes in device pixels. Also run at 120 dpi (Qt scales by 1.25) and at a
// device pixel ratio of 2 (tests/CMakeLists.txt).
class MainWindowOnScreen : public MainWindowGrab {
 protected:
  double Ratio() const { return form_->devicePixelRatioF(); }
  // Device pixels per design pixel: 1 at 120 dpi.
  double DesignToDevice() const { return DpiScale::ForScreen().Factor() * Ratio(); }
  QSize DeviceSize(const QWidget* widget) const {
    return {static_cast<int>(std::lround(widget->width() * Ratio())),
            static_cast<int>(std::lround(widget->height() * Ratio()))};
  }
  // Where a point of `widget` (logical) lies in the main window, in device
  // pixels.
  QPoint OnWindow(const QWidget* widget, QPoint logical) const {
    const QPointF at = QPointF(widget->mapTo(form_.get(), logical)) * Ratio();
    return {static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))};
  }
  QPoint OnWindow(ViewPoint viewPixel) const {
    return form_->ImgView321->DeviceGeometry().topLeft() + QPoint(viewPixel.x, viewPixel.y);
  }
  // The main window's pixels once everything it painted is on the server.
  Bitmap32 Screen() {
    // Off the window, so that no tip opens over it.
    const xcb_screen_t& screen = client_.Screen();
    user_.MoveTo(screen.root, screen.width_in_pixels - 1, screen.height_in_pixels - 1);
    form_->repaint();
    SyncQt();
    return user_.Pixels(MainWindow());
  }

  // Grabs `picture` from a window in the screen's corner, clear of the main
  // window, and takes that window away again so nothing covers the view.
  void GrabAndUnmap(const Bitmap32& picture, bool pressByPointer) {
    const xcb_window_t source = Shown(picture, false, QPoint(0, 0));
    Select(source);
    if (pressByPointer) {
      const QPoint grab = OnWindow(form_->cyBitBtn1, form_->cyBitBtn1->rect().center());
      user_.Click(MainWindow(), grab.x(), grab.y());
      ASSERT_TRUE(QTest::qWaitFor([&] { return Picture() == picture; }));
    } else {
      form_->cyBitBtn1Click();
      ASSERT_EQ(Picture(), picture);
    }
    client_.UnmapAndWait(source);
  }

  // View pixels whose screen pixel is not the bitmap pixel the mapping puts
  // there, over `area` of the viewport.
  int WrongPixels(const Bitmap32& screen, const Bitmap32& picture, const ClipRect& area) {
    const ClipRect rect = form_->ImgView321->Layout().PictureRect();
    const QPoint origin = form_->ImgView321->DeviceGeometry().topLeft();
    int wrong = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const std::uint32_t want = 0xFF000000u | (picture.Pixel(x - rect.left, y - rect.top) & 0x00FFFFFFu);
        wrong += screen.Pixel(origin.x() + x, origin.y() + y) != want ? 1 : 0;
      }
    }
    return wrong;
  }

  RealUser user_;
};

TEST_F(MainWindowOnScreen, TheClientAreaBelowTheMenuBarHasItsDesignSize) {
  const double f = DesignToDevice();
  // Qt places widgets on whole logical pixels: within one of those.
  const double step = std::max(1.0, Ratio());
  const auto near = [f, step](const QSize& device, int designWidth, int designHeight) {
    return std::abs(device.width() - designWidth * f) <= step && std::abs(device.height() - designHeight * f) <= step;
  };
  EXPECT_TRUE(near(DeviceSize(form_->centralWidget()), 1294, 606)) << DeviceSize(form_->centralWidget()).height();
  EXPECT_TRUE(near(DeviceSize(form_->Panel2), 642, 587)) << DeviceSize(form_->Panel2).height();
  EXPECT_TRUE(near(DeviceSize(form_->TreeView1), 640, 408)) << DeviceSize(form_->TreeView1).height();
  EXPECT_LE(std::abs(DeviceSize(form_->StatusBar1).height() - 19 * f), step);
  // The view is 545 × 585 design pixels, its bars 21 device pixels at any
  // resolution: at 120 dpi the viewport is 524 × 564.
  const auto design = [f](int px) { return static_cast<int>(std::lround(px * f)); };
  EXPECT_EQ(form_->ImgView321->GetViewportRect(),
            (ClipRect{0, 0, design(545) - kScrollBarSize, design(585) - kScrollBarSize}));
}

TEST_F(MainWindowOnScreen, AGrabIsShownOneBitmapPixelOnOneScreenPixel) {
  const Bitmap32 pattern = Pattern(300, 200, 3);
  GrabAndUnmap(pattern, /*pressByPointer=*/true);
  const ClipRect viewport = form_->ImgView321->GetViewportRect();
  const ClipRect rect = form_->ImgView321->Layout().PictureRect();
  // Centred, ties to even: at 120 dpi the top-left corner is at 112,182.
  EXPECT_EQ(rect.left, RoundHalfEven(static_cast<float>(viewport.right - 300) / 2.0f));
  EXPECT_EQ(rect.top, RoundHalfEven(static_cast<float>(viewport.bottom - 200) / 2.0f));
  ASSERT_EQ(rect.Width(), 300);
  ASSERT_EQ(rect.Height(), 200);

  const Bitmap32 screen = Screen();
  EXPECT_EQ(WrongPixels(screen, pattern, rect), 0);
  // Around it only the view's background: the picture covers 300 × 200
  // screen pixels, no more.
  const QPoint origin = form_->ImgView321->DeviceGeometry().topLeft();
  const std::uint32_t background = 0xFF000000u | form_->ImgView321->palette().color(QPalette::Button).rgb();
  for (const QPoint outside : {QPoint(rect.left - 1, rect.top), QPoint(rect.right, rect.bottom - 1),
                               QPoint(rect.left, rect.top - 1), QPoint(rect.right - 1, rect.bottom)}) {
    EXPECT_EQ(screen.Pixel(origin.x() + outside.x(), origin.y() + outside.y()), background)
        << outside.x() << "," << outside.y();
  }
}

TEST_F(MainWindowOnScreen, ALargeGrabFillsTheViewportUpToBarsOf21Pixels) {
  const Bitmap32 pattern = Pattern(1200, 1000, 5);
  GrabAndUnmap(pattern, /*pressByPointer=*/false);
  const ClipRect viewport = form_->ImgView321->GetViewportRect();
  ASSERT_LT(viewport.right, 1200);
  ASSERT_LT(viewport.bottom, 1000);
  const Bitmap32 screen = Screen();
  EXPECT_EQ(WrongPixels(screen, pattern, viewport), 0);
  // The view ends 21 pixels after the viewport, and those pixels are the
  // bars', not more of the picture.
  EXPECT_EQ(form_->ImgView321->DeviceGeometry().width(), viewport.right + kScrollBarSize);
  EXPECT_EQ(form_->ImgView321->DeviceGeometry().height(), viewport.bottom + kScrollBarSize);
  const ClipRect verticalBar{viewport.right, 0, viewport.right + kScrollBarSize, viewport.bottom};
  const ClipRect horizontalBar{0, viewport.bottom, viewport.right, viewport.bottom + kScrollBarSize};
  for (const ClipRect& bar : {verticalBar, horizontalBar}) {
    const int pixels = bar.Width() * bar.Height();
    EXPECT_GT(WrongPixels(screen, pattern, bar), pixels * 99 / 100);
  }
}

TEST_F(MainWindowOnScreen, AClickOnTheDownArrowMovesTheFloatPositionByEight) {
  const Bitmap32 pattern = Pattern(1200, 1000, 6);
  GrabAndUnmap(pattern, /*pressByPointer=*/false);
  TImgView32& view = *form_->ImgView321;
  const float before = view.Layout().VerticalScroll().Position();
  const float across = view.Layout().HorizontalScroll().Position();
  const QPoint arrow = OnWindow(view.VerticalScrollBar().PartCentre(QStyle::SC_ScrollBarAddLine));
  user_.Click(MainWindow(), arrow.x(), arrow.y());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.Layout().VerticalScroll().Position() != before; }));
  EXPECT_EQ(view.Layout().VerticalScroll().Position(), before + 8.0f);
  EXPECT_EQ(view.Layout().HorizontalScroll().Position(), across);
  // The shown row is the position rounded half to even.
  const Bitmap32 screen = Screen();
  EXPECT_EQ(view.Layout().PictureRect().top, -RoundHalfEven(before + 8.0f));
  EXPECT_EQ(WrongPixels(screen, pattern, ClipRect{0, 0, 50, 1}), 0);
}

TEST_F(MainWindowOnScreen, ARightClickOnTheBarsOpensThePopUpMenu) {
  const Bitmap32 pattern = Pattern(1200, 1000, 7);
  GrabAndUnmap(pattern, /*pressByPointer=*/false);
  TImgView32& view = *form_->ImgView321;
  const float before = view.Layout().VerticalScroll().Position();
  for (ImageViewScrollBar* bar : {&view.VerticalScrollBar(), &view.HorizontalScrollBar()}) {
    const QPoint track = OnWindow(bar->PartCentre(QStyle::SC_ScrollBarAddPage));
    user_.Click(MainWindow(), track.x(), track.y(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(QApplication::activePopupWidget(), form_->PopupMenu1);
    form_->PopupMenu1->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
  }
  EXPECT_EQ(view.Layout().VerticalScroll().Position(), before);
}

}  // namespace
}  // namespace vitrine
