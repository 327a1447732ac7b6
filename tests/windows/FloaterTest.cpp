// The floating preview beside the main window, on the test server with its
// window manager.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/Application.h"
#include "platform/qt/DpiScale.h"
#include "platform/qt/Image.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/Panel.h"
#include "platform/qt/VclColors.h"
#include "tests/support/EventCounter.h"
#include "tests/support/Patterns.h"
#include "tests/support/WindowsFixture.h"
#include "windows/Floater.h"

namespace vitrine {
namespace {

using testing::EventCounter;
using testing::Pattern;

class FloaterTest : public testing::WindowsFixture {
 protected:
  bool HasPreview() const { return !form_->FloatingForm.isNull(); }
  TFloatingForm& Preview() {
    TFloatingForm* preview = form_->FloatingForm.data();
    if (preview == nullptr) throw std::logic_error("no preview");
    return *preview;
  }
  xcb_window_t PreviewWindow() { return static_cast<xcb_window_t>(Preview().winId()); }

  // The first "Floating Image": the preview, shown and known to the window
  // manager.
  void CreatePreview() {
    form_->ViewFloatingForm2->trigger();
    ASSERT_TRUE(HasPreview());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Preview()));
    // The window manager has taken it (it is in its stacking list) and
    // done what it asked at its exposure (to keep it above).
    ASSERT_TRUE(WindowManagerCaughtUp());
    const auto order = Stacking();
    ASSERT_NE(std::find(order.begin(), order.end(), PreviewWindow()), order.end());
    ASSERT_FALSE(OffersTakeFocus(PreviewWindow()));
    // The window manager has placed it, and Qt has heard where: the tests
    // read its place from Qt.
    ASSERT_TRUE(PlaceKnown(Preview()));
  }

  // Shows the preview by `action` and waits for its exposure: the program
  // asks the window manager for the preview's standing at each one. (Just
  // after a hide, Qt may still count the window exposed.)
  bool ShowAndWaitExposed(QAction& action) {
    EventCounter exposures(*Preview().windowHandle(), QEvent::Expose);
    action.trigger();
    return QTest::qWaitFor([&] { return exposures.count > 0 && Preview().windowHandle()->isExposed(); });
  }

  // Hides the preview by `action` and waits until the server has taken it
  // off the screen and the window manager has let it go.
  bool HideAndWaitUnexposed(QAction& action) {
    action.trigger();
    return QTest::qWaitFor([&] { return !Preview().windowHandle()->isExposed(); }) && WindowManagerCaughtUp();
  }

  // The main window kept the activation and the focus.
  void ExpectMainActive() {
    EXPECT_EQ(ActiveWindow(), MainWindow());
    EXPECT_EQ(InputFocus(), MainWindow());
    EXPECT_EQ(QGuiApplication::focusWindow(), form_->windowHandle());
    EXPECT_TRUE(Application().Active());
  }

  // `fresh`: right after creation, when the caption still has the window's
  // font colour.
  void ExpectLook(bool active, bool fresh = false) {
    TFloatingForm& preview = Preview();
    EXPECT_EQ(preview.CaptionPanel->Color(), VclColor(active ? clActiveCaption : clInactiveCaption));
    EXPECT_EQ(preview.CaptionPanel->FontColor(), VclColor(fresh    ? clWindowText
                                                          : active ? clCaptionText
                                                                   : clInactiveCaptionText));
    EXPECT_EQ(preview.isEnabled(), active);
    // The window manager takes the state change in its own time; a hidden
    // window's state is set when it is shown.
    if (preview.isVisible()) {
      ASSERT_TRUE(WindowManagerCaughtUp());
      EXPECT_EQ(Above(PreviewWindow()), active);
    }
  }
};

TEST_F(FloaterTest, FirstCommandCreatesAndShowsThenHidesAndShowsFromBothMenus) {
  ASSERT_FALSE(HasPreview());
  CreatePreview();
  TFloatingForm& preview = Preview();
  EXPECT_TRUE(preview.isVisible());
  EXPECT_TRUE(preview.Image1->Picture().Empty());
  EXPECT_EQ(preview.windowTitle(), QStringLiteral("Picture Floating"));
  EXPECT_EQ(preview.CaptionPanel->Caption(), QStringLiteral("Picture Floater"));
  EXPECT_TRUE(preview.windowFlags().testFlag(Qt::FramelessWindowHint));
  // Above all windows, never focused.
  EXPECT_TRUE(Above(PreviewWindow()));
  EXPECT_FALSE(InputHint(PreviewWindow()));
  EXPECT_FALSE(OffersTakeFocus(PreviewWindow()));
  ExpectMainActive();
  // The picture area is what lies inside the 5-pixel red frame below the
  // caption strip.
  const DpiScale s = DpiScale::ForScreen();
  EXPECT_EQ(preview.size(), QSize(s(337), s(230)));
  EXPECT_EQ(preview.Image1->size(), QSize(s(337) - 2 * s(5), s(230) - s(21) - 2 * s(5)));

  // Pop-up menu: hide; View menu: show again; the same window each time.
  // Each hide is over on the screen before the next show, as a person's
  // would be.
  ASSERT_TRUE(HideAndWaitUnexposed(*form_->ViewFloatingForm1));
  EXPECT_EQ(&Preview(), &preview);
  EXPECT_FALSE(preview.isVisible());
  ASSERT_TRUE(ShowAndWaitExposed(*form_->ViewFloatingForm2));
  EXPECT_EQ(&Preview(), &preview);
  ASSERT_TRUE(HideAndWaitUnexposed(*form_->ViewFloatingForm2));
  EXPECT_FALSE(preview.isVisible());
  ASSERT_TRUE(ShowAndWaitExposed(*form_->ViewFloatingForm1));
  EXPECT_TRUE(preview.isVisible());
  // Still above all windows and refusing the focus after being shown again.
  ASSERT_TRUE(WindowManagerCaughtUp());
  EXPECT_TRUE(Above(PreviewWindow()));
  EXPECT_FALSE(OffersTakeFocus(PreviewWindow()));
  ExpectMainActive();
}

TEST_F(FloaterTest, SelectionsUpdateThePictureAlsoWhileHiddenSqueezedIntoTheArea) {
  // Much wider than high: stretched to the area, not letterboxed.
  const Bitmap32 wide = Pattern(654, 50, 3);
  const xcb_window_t wideWindow = Shown(wide);
  const Bitmap32 small = Pattern(40, 30, 9);
  const xcb_window_t smallWindow = Shown(small);
  CreatePreview();
  TFloatingForm& preview = Preview();
  EXPECT_TRUE(preview.Image1->Picture().Empty());  // no grab at creation

  form_->ViewFloatingForm2->trigger();
  ASSERT_FALSE(preview.isVisible());
  Select(wideWindow);
  const Bitmap32& picture = preview.Image1->Picture();
  const QSize area = preview.Image1->size();
  ASSERT_EQ(picture.Width(), area.width());
  ASSERT_EQ(picture.Height(), area.height());
  // Nearest neighbour: each pixel takes the source pixel under its centre.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {0, 0}, {area.width() - 1, area.height() - 1}, {area.width() / 2, area.height() / 3}}) {
    const int sx = (2 * x + 1) * wide.Width() / (2 * area.width());
    const int sy = (2 * y + 1) * wide.Height() / (2 * area.height());
    EXPECT_EQ(picture.Pixel(x, y) & 0xFFFFFFu, wide.Pixel(sx, sy) & 0xFFFFFFu) << x << "," << y;
  }
  // The main view is not touched by the preview's grab.
  EXPECT_TRUE(form_->ImgView321->Bitmap().Empty());

  Select(smallWindow);
  EXPECT_EQ(preview.Image1->Picture().Pixel(0, 0) & 0xFFFFFFu, small.Pixel(0, 0) & 0xFFFFFFu);
  const Bitmap32 kept = preview.Image1->Picture();
  form_->ViewFloatingForm1->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  EXPECT_EQ(preview.Image1->Picture(), kept);
}

TEST_F(FloaterTest, ClicksAndDragsLeaveTheMainWindowActiveWithTheFocus) {
  CreatePreview();
  TFloatingForm& preview = Preview();
  // Activation of the main window would clear the label.
  form_->Label4->setText(QStringLiteral("kept"));
  EventCounter imagePresses(*preview.Image1, QEvent::MouseButtonPress);
  EventCounter framePresses(*preview.Panel4, QEvent::MouseButtonPress);

  ASSERT_TRUE(ClickOn(*preview.Image1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return imagePresses.count == 1; }));
  ExpectMainActive();

  ASSERT_TRUE(ClickOn(*preview.Panel4));
  ASSERT_TRUE(QTest::qWaitFor([&] { return framePresses.count == 1; }));
  ExpectMainActive();

  const QPoint start = preview.pos();
  ASSERT_TRUE(PointerTo(OnScreen(*preview.CaptionPanel, QPoint(30, 7))));
  ASSERT_TRUE(Xdo({"mousedown", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.DragX == 30 && preview.DragY == 7; }));
  ASSERT_TRUE(Xdo({"mousemove_relative", "--sync", "--", "40", "25"}));
  ASSERT_TRUE(Xdo({"mouseup", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.pos() == start + QPoint(40, 25); }));
  ExpectMainActive();
  EXPECT_EQ(form_->Label4->text(), QStringLiteral("kept"));
}

TEST_F(FloaterTest, LeftDragMovesByThePointersTravelRightDragDoesNot) {
  CreatePreview();
  TFloatingForm& preview = Preview();
  const QSize size = preview.size();
  const QPoint start = preview.pos();
  ASSERT_TRUE(PointerTo(OnScreen(*preview.CaptionPanel, QPoint(20, 5))));
  const QPoint pointerStart = QCursor::pos();
  ASSERT_TRUE(Xdo({"mousedown", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.DragX == 20; }));
  // In several steps, to the screen's left edge: the window goes partly off
  // the screen, there are no limits.
  for (const char* step : {"-100", "-300", "-900"}) {
    ASSERT_TRUE(Xdo({"mousemove_relative", "--sync", "--", step, "-10"}));
  }
  ASSERT_TRUE(Xdo({"mouseup", "1"}));
  const QPoint travel = QCursor::pos() - pointerStart;
  ASSERT_EQ(QCursor::pos().x(), 0);
  const QPoint moved = start + travel;
  EXPECT_EQ(moved.x(), -20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.pos() == moved; })) << preview.pos().x();
  ASSERT_TRUE(WindowManagerCaughtUp());
  ASSERT_EQ(ServerPosition(PreviewWindow()), moved);
  EXPECT_EQ(preview.size(), size);

  // Back on the screen, by the same rule.
  preview.move(start);
  ASSERT_TRUE(WindowManagerCaughtUp());
  ASSERT_EQ(ServerPosition(PreviewWindow()), start);
  // Qt maps to the screen through the place the server last told it of.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.mapToGlobal(QPoint(0, 0)) == start; }));
  ASSERT_TRUE(PointerTo(OnScreen(*preview.CaptionPanel, QPoint(25, 6))));
  ASSERT_TRUE(Xdo({"mousedown", "3"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.DragX == 25; }));
  ASSERT_TRUE(Xdo({"mousemove_relative", "--sync", "--", "60", "40"}));
  ASSERT_TRUE(Xdo({"mouseup", "3"}));
  // A later left press, back on the strip, is handled after the right
  // drag's moves.
  ASSERT_TRUE(Xdo({"mousemove_relative", "--sync", "--", "0", "-40"}));
  ASSERT_TRUE(Xdo({"mousedown", "1"}));
  ASSERT_TRUE(Xdo({"mouseup", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.DragX == 85; }));
  EXPECT_EQ(preview.pos(), start);
  EXPECT_EQ(ServerPosition(PreviewWindow()), start);
}

TEST_F(FloaterTest, AnotherProgramsActivationNormalisesAndDisablesItAndBackRestores) {
  const xcb_window_t other = Shown(Pattern(300, 200, 5), /*managed=*/true);
  CreatePreview();
  // The caption keeps the window's font colour until the first change.
  ExpectLook(true, /*fresh=*/true);
  ASSERT_TRUE(StackedAbove(PreviewWindow(), other));

  for (const bool hidden : {false, true}) {
    ASSERT_TRUE(ActivateOther(other));
    ExpectLook(false);
    EXPECT_TRUE(Application().TopMostsNormalized());
    if (!hidden) {
      // The other program's window may now cover the preview.
      ASSERT_TRUE(WindowManagerCaughtUp());
      ASSERT_TRUE(StackedAbove(other, PreviewWindow()));
    }
    ASSERT_TRUE(ActivateMain());
    ExpectLook(true);
    EXPECT_FALSE(Application().TopMostsNormalized());
    // A hidden preview changes all the same, unseen.
    if (!hidden) form_->ViewFloatingForm2->trigger();
    ASSERT_FALSE(Preview().isVisible());
  }
  ASSERT_TRUE(ShowAndWaitExposed(*form_->ViewFloatingForm2));
  ASSERT_TRUE(WindowManagerCaughtUp());
  EXPECT_TRUE(Above(PreviewWindow()));
}

TEST_F(FloaterTest, HandlersInstalledBeforeRunFirstAndAreBackWhenTheMainWindowHasClosed) {
  const xcb_window_t other = Shown(Pattern(300, 200, 6), /*managed=*/true);
  std::vector<std::string> calls;
  int marker = 0;
  bool previewNormalisedFirst = false;
  Application().OnDeactivate = {&marker, [&](QObject* sender) {
                                  calls.push_back("deactivate");
                                  EXPECT_EQ(sender, &Application());
                                  // The preview has not reacted yet.
                                  if (HasPreview() && !Preview().isEnabled()) previewNormalisedFirst = true;
                                }};
  Application().OnActivate = {&marker, [&](QObject*) { calls.push_back("activate"); }};
  CreatePreview();

  ASSERT_TRUE(ActivateOther(other));
  ASSERT_TRUE(ActivateMain());
  EXPECT_EQ(calls, (std::vector<std::string>{"deactivate", "activate"}));
  EXPECT_FALSE(previewNormalisedFirst);
  ExpectLook(true);

  // Closing the main window destroys the preview and puts the handlers back.
  QPointer<TFloatingForm> watched = form_->FloatingForm;
  form_->close();
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(Application().OnDeactivate.object, &marker);
  EXPECT_EQ(Application().OnActivate.object, &marker);
  // The program as a whole turns inactive and active again: only the kept
  // handlers hear of it.
  form_->show();
  ASSERT_TRUE(ActivateMain());
  calls.clear();
  ASSERT_TRUE(ActivateOther(other));
  ASSERT_TRUE(ActivateMain());
  EXPECT_EQ(calls, (std::vector<std::string>{"deactivate", "activate"}));
  EXPECT_FALSE(Application().TopMostsNormalized());
}

}  // namespace
}  // namespace vitrine
