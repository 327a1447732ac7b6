#pragma once

// The main window on the test server beside windows of another client,
// with what the window manager says about them: the active window, the
// stacking order, the states and hints of a window. Pointer and keys go
// through the X server (xdotool), as a person's would.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QPoint>
#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/desktop/Desktop.h"
#include "tests/support/Patterns.h"
#include "tests/support/TestClient.h"

class QWidget;

namespace vitrine::testing {

// Runs xdotool with `args` and waits until it has sent its events; false
// when it failed.
bool Xdo(std::vector<std::string> args);
// Where `local` (pixels of `widget`) is on the screen.
QPoint OnScreen(const QWidget& widget, QPoint local);
// Moves the pointer there and waits until it is there.
bool PointerTo(QPoint screen);

class WindowsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Brings the main window back as the active window with the focus, as a
  // click on it would.
  bool ActivateMain();
  // Makes `window` (another program's, managed) the active window, as a
  // pager or a click would, and waits until the program knows it lost the
  // activation.
  bool ActivateOther(xcb_window_t window);

  // A shown window with `picture` and a title the tree lists.
  xcb_window_t Shown(const Bitmap32& picture, bool managed = false);
  // Selects the window's node in the tree.
  void Select(xcb_window_t window);

  xcb_window_t ActiveWindow();
  xcb_window_t InputFocus();
  std::vector<xcb_atom_t> NetWmState(xcb_window_t window);
  bool Above(xcb_window_t window);
  // Managed windows from bottom to top, as the window manager stacks them.
  std::vector<xcb_window_t> Stacking();
  bool StackedAbove(xcb_window_t upper, xcb_window_t lower);
  // WM_HINTS' input field and whether WM_PROTOCOLS offers WM_TAKE_FOCUS.
  bool InputHint(xcb_window_t window);
  bool OffersTakeFocus(xcb_window_t window);
  // Where the server has the window's top-left corner, in screen pixels.
  QPoint ServerPosition(xcb_window_t window);

  xcb_window_t MainWindow() const;

  // A property of 32-bit values, or of text (_NET_WM_NAME and the like).
  std::vector<std::uint32_t> Property(xcb_window_t window, const std::string& name, xcb_atom_t type);
  std::string TextProperty(xcb_window_t window, const std::string& name);

  TestClient client_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<TChooseForm> form_;
};

}  // namespace vitrine::testing
