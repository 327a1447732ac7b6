#pragma once

// The main window on the test server beside windows of another client,
// with what the window manager says about them: the active window, the
// stacking order, the states and hints of a window.

#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "tests/support/MainWindowFixture.h"

namespace vitrine::testing {

class WindowsFixture : public MainWindowFixture {
 protected:
  // Makes `window` (another program's, managed) the active window, as a
  // pager or a click would, and waits until the program knows it lost the
  // activation.
  bool ActivateOther(xcb_window_t window);

  xcb_window_t InputFocus();
  std::vector<xcb_atom_t> NetWmState(xcb_window_t window);
  bool Above(xcb_window_t window);
  // Managed windows from bottom to top, as the window manager stacks them.
  std::vector<xcb_window_t> Stacking();
  bool StackedAbove(xcb_window_t upper, xcb_window_t lower);
  // WM_HINTS' input field and whether WM_PROTOCOLS offers WM_TAKE_FOCUS.
  bool InputHint(xcb_window_t window);
  bool OffersTakeFocus(xcb_window_t window);

  // A property of text (_NET_WM_NAME and the like).
  std::string TextProperty(xcb_window_t window, const std::string& name);
};

}  // namespace vitrine::testing
