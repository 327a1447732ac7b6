// GRAB in the main window, against real windows with known pictures.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <memory>
#include <string>

#include "app/Main.h"
#include "inventory/MyRecordObj.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/X11Desktop.h"
#include "tests/support/Patterns.h"
#include "tests/support/QtWindows.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::Pattern;
using testing::TestClient;

class MainWindowGrab : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = OpenX11Desktop().desktop;
    ASSERT_TRUE(desktop_);
    form_ = std::make_unique<TChooseForm>(*desktop_);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // Its first activation rebuilds the tree: over before the test selects.
    ASSERT_TRUE(testing::Activate(*form_, client_));
  }

  // A shown window with `picture` drawn in it and a title the tree lists.
  xcb_window_t Shown(const Bitmap32& picture, bool managed = false) {
    const xcb_window_t window = client_.Create(TestClient::WindowSpec{
        .x = 700, .y = 300, .width = picture.Width(), .height = picture.Height(), .managed = managed});
    client_.SetNetWmName(window, "vitrine-grab-test " + std::to_string(getpid()) + " " + std::to_string(window));
    EXPECT_TRUE(managed ? client_.MapManaged(window) : client_.MapAndWait(window));
    client_.Draw(window, picture);
    return window;
  }

  // Rebuilds the tree and selects the window's node, as a click would. The
  // test has the display to itself: one walk must find the window.
  void Select(xcb_window_t window) {
    TreeView* tree = form_->TreeView1;
    form_->RefreshClick();
    for (TreeNodes::NodeId n = 0; tree->Items().Valid(n); ++n) {
      if (static_cast<const MyRecordObj*>(tree->Items().Data(n))->Handle == window) {
        tree->SetSelected(n);
        ASSERT_EQ(form_->SelectedHandle, window);
        return;
      }
    }
    FAIL() << "window " << window << " not listed";
  }

  void PressGrab() { QTest::mouseClick(form_->cyBitBtn1, Qt::LeftButton); }

  void ChooseMode(int index) {
    QTest::mouseClick(form_->rgScaleMode->Item(index), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(form_->rgScaleMode->ItemIndex(), index);
  }

  const Bitmap32& Picture() { return form_->ImgView321->Bitmap(); }

  TestClient client_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<TChooseForm> form_;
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

TEST_F(MainWindowGrab, GrabWithNothingSelectedOnlyHidesTheNotice) {
  ASSERT_EQ(form_->SelectedHandle, 0u);
  form_->Label6->show();
  form_->Grab1->trigger();
  EXPECT_FALSE(form_->Label6->isVisible());
  EXPECT_TRUE(Picture().Empty());
  // The view keeps the mode it was loaded with: Normal was never applied.
  EXPECT_EQ(form_->ImgView321->GetScaleMode(), ScaleMode::smScale);
}

}  // namespace
}  // namespace vitrine
