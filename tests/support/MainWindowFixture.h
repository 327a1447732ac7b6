#pragma once

// The program's main window on the test's X server under its window
// manager, shown and active, beside windows of a test client with known
// pictures. The pointer can go through the X server (xdotool), as a
// person's would.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QPoint>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/desktop/Desktop.h"
#include "platform/tree/TreeNodes.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/TestClient.h"

class QWidget;

namespace vitrine::testing {

class MainWindowFixture : public ::testing::Test {
 protected:
  // ShowMainWindow, then ActivateMain: the window's first activation
  // rebuilds the tree, and is over before the test selects.
  void SetUp() override;
  // Closes the main window and takes away the application handlers a test
  // installed.
  void TearDown() override;

  // Opens the X11 desktop (with `clipboard` as its clipboard, none when
  // null, and without the roles `withheld`), makes the main window on it
  // and waits until it is shown.
  void ShowMainWindow(std::unique_ptr<Clipboard> clipboard = nullptr, WithheldRoles withheld = {});
  // Has the window manager make the main window the active window with the
  // focus, as a click on it would, and waits until the program and the
  // window manager both say so.
  bool ActivateMain();
  // A round trip through the window manager once the program's requests so
  // far have reached the server: the window manager has then handled them
  // and every event before, so what the server says of the windows (their
  // states, places, stacking, the active one) is what it will stay until
  // something else asks.
  bool WindowManagerCaughtUp();
  // Once the window manager has caught up: true when it says `window` is
  // the active window, or as soon as it says so (on the root's event).
  bool WaitUntilActive(xcb_window_t window);

  // A shown override-redirect window at `at` (screen pixels), or a managed
  // one the window manager places, with `picture` drawn in it and a title
  // the tree lists; with `argb` of depth 32, the picture's alpha its own.
  xcb_window_t Shown(const Bitmap32& picture, bool managed = false, QPoint at = QPoint(40, 700), bool argb = false);
  // The node of `window` in the tree as the last rebuild left it, none when
  // it is not listed.
  TreeNodes::NodeId NodeOf(HWND window);
  // Rebuilds the tree and selects the window's node, as a click would. The
  // test has the display to itself: one walk must find the window.
  void Select(xcb_window_t window);

  xcb_window_t MainWindow() const;
  xcb_window_t ActiveWindow();
  // A property of 32-bit values (windows, atoms, cardinals).
  std::vector<std::uint32_t> Property(xcb_window_t window, const std::string& name, xcb_atom_t type);
  // Where the server has the window's top-left corner, in screen pixels.
  QPoint ServerPosition(xcb_window_t window);

  // The pointer through the X server. Screen pixels are Qt's global
  // coordinates here: the tests that use these run at a device pixel ratio
  // of 1.
  //
  // Waits until Qt has the place the server has for the widget's window
  // once the window manager has caught up: Qt learns of a move, a resize or
  // a map from the server's events, in its own time, and maps to the screen
  // through the place it last heard of. False, and the test fails, after
  // kPlaceBoundMs.
  bool PlaceKnown(const QWidget& widget);
  // Where `local` (pixels of `widget`) is on the screen, once Qt knows
  // where the widget's window is.
  QPoint OnScreen(const QWidget& widget, QPoint local);
  // Moves the pointer there and waits until it is there.
  static bool PointerTo(QPoint screen);
  // Moves the pointer there and clicks `button` (1 left, 3 right).
  static bool ClickAt(QPoint screen, int button = 1);
  // Clicks `local` of `widget` (its centre when none is given) with the
  // left button.
  bool ClickOn(const QWidget& widget, QPoint local);
  bool ClickOn(const QWidget& widget);
  // Runs xdotool with `args` and waits until it has sent its events; false
  // when it failed.
  static bool Xdo(const std::vector<std::string>& args);

  TestClient client_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<TChooseForm> form_;
};

}  // namespace vitrine::testing
