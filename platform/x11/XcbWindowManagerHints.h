#pragma once

#include "platform/x11/BackendOnly.h"

#include "platform/base/WindowHandle.h"

namespace vitrine {

class XcbConnection;

// ICCCM's "no input" focus model for one of the program's own top-level
// windows: the input field of WM_HINTS false, WM_TAKE_FOCUS out of
// WM_PROTOCOLS. Other hints and protocols stay as they were. Waits for the
// server, so the window manager sees the change from the next event on.
void RefuseFocus(XcbConnection& connection, HWND window);

// EWMH's "above" state of one of the program's own top-level windows: asked
// of the window manager for a mapped window, set on the window itself for
// an unmapped one (the manager reads it when the window is mapped). Waits
// for the server.
void SetStaysAbove(XcbConnection& connection, HWND window, bool above);

}  // namespace vitrine
