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

}  // namespace vitrine
