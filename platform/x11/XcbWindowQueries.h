#pragma once

#include "platform/x11/BackendOnly.h"

#include <cstdint>

#include "platform/base/WindowHandle.h"
#include "platform/x11/XcbConnection.h"

namespace vitrine {

// Whether `window` exists on the server now.
bool WindowExists(XcbConnection& connection, HWND window);

// Whether `window` and all its ancestors are mapped (viewable).
bool WindowShown(XcbConnection& connection, HWND window);

// The window the window manager calls active (_NET_ACTIVE_WINDOW on the
// default screen's root); 0 when none is named or no window manager says.
HWND ActiveWindow(XcbConnection& connection);

// The outermost window that holds `window` below its root: the window
// manager's frame around a client, the window itself for a top-level
// window without a frame; 0 when it does not exist.
HWND OutermostWindow(XcbConnection& connection, HWND window);

// The default screen's resolution in dots per inch, from its size in pixels
// and millimetres; 0 when the server reports no physical size.
double ScreenDotsPerInch(XcbConnection& connection);

// Whether the window's pixels are kept off the screen already (another
// program redirected it, a compositing manager or a running grab tool): its
// pixmap can be named.
bool WindowRedirected(XcbConnection& connection, HWND window);

// Whether every pixel of `outermost`, a child of its root, is on the screen
// and under no other shown child of the root: keeping its pixels off the
// screen then shows its program nothing new to draw.
bool WhollyInView(XcbConnection& connection, HWND outermost);

// Watches a window's drawing from now on (the Damage extension), so that a
// grab that has just made the server ask the window's program to redraw
// its covered parts can wait for that program. Without the extension it
// watches nothing.
class DrawingWatch {
 public:
  DrawingWatch(XcbConnection& connection, HWND window);
  DrawingWatch(const DrawingWatch&) = delete;
  DrawingWatch& operator=(const DrawingWatch&) = delete;
  ~DrawingWatch();

  // Waits until the window has drawn nothing for `quietMs` in a row, at
  // most `limitMs` in all. X gives no event for "done drawing": a pause in
  // the drawing is the nearest there is.
  void WaitUntilQuiet(int quietMs, int limitMs);

 private:
  XcbConnection& connection_;
  std::uint32_t damage_ = 0;
  std::uint8_t firstEvent_ = 0;
};

}  // namespace vitrine
