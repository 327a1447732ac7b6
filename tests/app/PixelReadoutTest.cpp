// The readout of the picture under the pointer, as a person uses it: the
// pointer moved over the main view through the X server, what the readout
// says compared with the pixel the server shows there; the colour copied
// with the key and read back by another X client. Also run at a device
// pixel ratio of 2 (tests/CMakeLists.txt).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "grab/LensPaint.h"
#include "grab/PixelReadout.h"
#include "platform/imageview/LayerCollection.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/PointerReadout.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/RealSpinEdit.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/OtherClient.h"
#include "tests/support/QtWindows.h"
#include "tests/support/RealUser.h"

namespace vitrine {
namespace {

// Each pixel names its own place: red and green the low bytes of x and y,
// blue their high bits over 0x88, so that no pixel is black or grey and a
// colour on screen says which bitmap pixel it came from.
constexpr std::uint32_t Encoded(int x, int y) {
  const auto blue = static_cast<std::uint8_t>(0x88 | ((x >> 8) & 7) << 4 | ((y >> 8) & 7));
  return Color32(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), blue);
}

std::optional<BitmapPoint> Decoded(std::uint32_t pixel, int width, int height) {
  const auto blue = static_cast<int>(pixel & 0xFF);
  if ((blue & 0x88) != 0x88) return std::nullopt;
  const BitmapPoint at{static_cast<int>((pixel >> 16) & 0xFF) | ((blue >> 4) & 7) << 8,
                       static_cast<int>((pixel >> 8) & 0xFF) | (blue & 7) << 8};
  if (at.x >= width || at.y >= height) return std::nullopt;
  return at;
}

Bitmap32 EncodedPicture(int width, int height) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, Encoded(x, y));
  }
  return picture;
}

struct ReadoutCase {
  const char* name;
  int mode;                    // the scale mode radio's item
  std::optional<double> zoom;  // the lens's zoom; none: no lens
};

void PrintTo(const ReadoutCase& c, std::ostream* os) { *os << c.name; }

class PixelReadoutOnScreen : public testing::MainWindowFixture, public ::testing::WithParamInterface<ReadoutCase> {
 protected:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 350;

  void SetUp() override {
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    readout_ = form_->findChild<PointerReadout*>(QStringLiteral("PointerReadout1"));
    ASSERT_NE(readout_, nullptr);
  }
  void TearDown() override {
    user_.LetGo();
    MainWindowFixture::TearDown();
  }

  // Grabs `picture` from a window in the screen's corner, then takes the
  // window away so that nothing covers the view.
  void GrabAndUnmap(const Bitmap32& picture, bool argb = false) {
    const xcb_window_t source = Shown(picture, false, QPoint(0, 0), argb);
    ASSERT_NO_FATAL_FAILURE(Select(source));
    form_->cyBitBtn1Click();
    ASSERT_TRUE(form_->ImgView321->Bitmap() == picture);
    client_.UnmapAndWait(source);
  }

  void ChooseMode(int index) {
    QTest::mouseClick(form_->rgScaleMode->Item(index), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(form_->rgScaleMode->ItemIndex(), index);
  }

  // The main window's pixels, the pointer away from it (no readout shown).
  Bitmap32 Screen() {
    const xcb_screen_t& screen = client_.Screen();
    user_.MoveTo(screen.root, screen.width_in_pixels - 1, screen.height_in_pixels - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !readout_->isVisible(); }));
    form_->repaint();
    testing::SyncQt();
    return user_.Pixels(MainWindow());
  }

  QPoint OnWindow(ViewPoint p) const { return form_->ImgView321->DeviceGeometry().topLeft() + QPoint(p.x, p.y); }

  // Moves the pointer over view pixel `p`, from the pixel beside it as a
  // hand comes to rest, and waits until the readout has taken it.
  void HoverOver(ViewPoint p) {
    const QPoint at = OnWindow(p);
    user_.MoveTo(MainWindow(), at.x() + 1, at.y());
    user_.MoveTo(MainWindow(), at.x(), at.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Readout().Pointer() == p; }))
        << "the readout never took " << p.x << "," << p.y << " but "
        << (form_->Readout().Pointer()
                ? std::to_string(form_->Readout().Pointer()->x) + "," + std::to_string(form_->Readout().Pointer()->y)
                : std::string("none"));
  }

  testing::RealUser user_;
  PointerReadout* readout_ = nullptr;
};

// At every place of a grid over the viewport, and for every scale mode and
// lens zoom: where the screen shows a pixel of the picture the readout
// names that pixel and its colour; elsewhere (the background, the lens's
// black margin) it shows nothing. The lens's bevel and band are left out:
// they tint the pixel they lie over.
TEST_P(PixelReadoutOnScreen, NamesThePixelPaintedUnderThePointer) {
  const ReadoutCase& c = GetParam();
  const Bitmap32 picture = EncodedPicture(kWidth, kHeight);
  ASSERT_NO_FATAL_FAILURE(GrabAndUnmap(picture));
  ASSERT_NO_FATAL_FAILURE(ChooseMode(c.mode));
  if (c.zoom) {
    form_->RxSpinEdit1->setValue(*c.zoom);
    form_->ImageArea1Click();
    ASSERT_NE(form_->AreaLayer(), nullptr);
  }
  const Bitmap32 screen = Screen();
  const ClipRect viewport = form_->ImgView321->GetViewportRect();
  std::optional<ClipRect> lens;
  if (c.zoom) lens = LensFrameOf(form_->AreaLayer()->ViewRect()).pixels;
  const auto nearLensEdge = [&](ViewPoint p) {
    if (!lens) return false;
    constexpr int kMargin = 8;  // five bevel rings, the band's handles
    const ClipRect outer{lens->left - kMargin, lens->top - kMargin, lens->right + kMargin, lens->bottom + kMargin};
    const ClipRect inner{lens->left + kMargin, lens->top + kMargin, lens->right - kMargin, lens->bottom - kMargin};
    return outer.Contains(p.x, p.y) && !inner.Contains(p.x, p.y);
  };

  std::vector<ViewPoint> points;
  constexpr int kSteps = 14;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      points.push_back({1 + (viewport.right - 3) * i / kSteps, 1 + (viewport.bottom - 3) * j / kSteps});
    }
  }
  // Around the lens's centre, where the zoom shows each pixel as a block.
  if (lens) {
    const int cx = (lens->left + lens->right) / 2;
    const int cy = (lens->top + lens->bottom) / 2;
    for (int d = -13; d <= 13; d += 3) points.push_back({cx + d, cy + d / 2});
  }
  int named = 0;
  for (const ViewPoint p : points) {
    if (nearLensEdge(p)) continue;
    SCOPED_TRACE("view pixel " + std::to_string(p.x) + "," + std::to_string(p.y));
    ASSERT_NO_FATAL_FAILURE(HoverOver(p));
    const QPoint at = OnWindow(p);
    const std::uint32_t shown = screen.Pixel(at.x(), at.y());
    const std::optional<BitmapPoint> expected = Decoded(shown, kWidth, kHeight);
    testing::SyncQt();
    if (!expected) {
      EXPECT_FALSE(readout_->isVisible()) << readout_->text().toStdString();
      continue;
    }
    ++named;
    ASSERT_TRUE(readout_->isVisible()) << "the screen shows " << expected->x << "," << expected->y;
    char text[64];
    std::snprintf(text, sizeof text, "%d, %d  #%06X", expected->x, expected->y, shown & 0x00FFFFFFu);
    EXPECT_EQ(readout_->text().toStdString(), text);
    // Beside the pointer, never over the pixel it names.
    const qreal ratio = form_->devicePixelRatioF();
    const QRect device(readout_->mapTo(form_.get(), QPoint(0, 0)) * ratio, readout_->size() * ratio);
    EXPECT_FALSE(device.contains(at));
  }
  EXPECT_GT(named, 10) << "too few places showed the picture to tell anything";
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndZooms, PixelReadoutOnScreen,
    ::testing::Values(ReadoutCase{"Normal", 0, std::nullopt}, ReadoutCase{"Stretch", 1, std::nullopt},
                      ReadoutCase{"Scale", 2, std::nullopt}, ReadoutCase{"Resize", 3, std::nullopt},
                      ReadoutCase{"NormalLensZoom1", 0, 1.0}, ReadoutCase{"NormalLensZoom3", 0, 3.0},
                      ReadoutCase{"NormalLensZoom8", 0, 8.0}, ReadoutCase{"StretchLensZoom3", 1, 3.0},
                      ReadoutCase{"ResizeLensZoom8", 3, 8.0}, ReadoutCase{"NormalLensZoomQuarter", 0, 0.25}),
    [](const ::testing::TestParamInfo<ReadoutCase>& row) { return std::string(row.param.name); });

class PixelReadoutKeys : public PixelReadoutOnScreen {};

// The key copies "#RRGGBB" of the pixel under the pointer as text, which
// another client reads; a depth-32 window's readout adds its alpha. Over
// the background, and once the pointer has left, nothing shows.
TEST_F(PixelReadoutKeys, TheKeyCopiesTheColourAndADepth32PictureShowsItsAlpha) {
  // Small enough to leave the background round it.
  Bitmap32 picture = EncodedPicture(200, 150);
  const bool argb = client_.ArgbVisual() != 0;
  if (argb) picture.SetPixel(150, 100, (picture.Pixel(150, 100) & 0x00FFFFFFu) | 0x40000000u);
  ASSERT_NO_FATAL_FAILURE(GrabAndUnmap(picture, argb));
  ASSERT_TRUE(ActivateMain());
  const ClipRect rect = form_->ImgView321->Layout().PictureRect();
  ASSERT_NO_FATAL_FAILURE(HoverOver({rect.left + 150, rect.top + 100}));
  ASSERT_TRUE(readout_->isVisible());
  char text[64];
  std::snprintf(text, sizeof text, "150, 100  #%06X", Encoded(150, 100) & 0x00FFFFFFu);
  EXPECT_EQ(readout_->text().toStdString(), std::string(text) + (argb ? "  alpha 64" : ""));

  constexpr xcb_keysym_t kControl = 0xffe3;
  constexpr xcb_keysym_t kShift = 0xffe1;
  user_.KeyDown(kControl);
  user_.KeyDown(kShift);
  user_.Tap('c');
  user_.KeyUp(kShift);
  user_.KeyUp(kControl);
  std::snprintf(text, sizeof text, "#%06X", Encoded(150, 100) & 0x00FFFFFFu);
  EXPECT_TRUE(QTest::qWaitFor([&] { return testing::ClipboardContent("UTF8_STRING").out == text; }))
      << testing::ClipboardContent("UTF8_STRING").out.toStdString();

  ASSERT_NO_FATAL_FAILURE(HoverOver({rect.left - 3, rect.top - 3}));
  EXPECT_FALSE(readout_->isVisible());
  ASSERT_NO_FATAL_FAILURE(HoverOver({rect.left, rect.top}));
  EXPECT_TRUE(readout_->isVisible());
  const xcb_screen_t& screen = client_.Screen();
  user_.MoveTo(screen.root, screen.width_in_pixels - 1, screen.height_in_pixels - 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !readout_->isVisible(); }));
}

}  // namespace
}  // namespace vitrine
