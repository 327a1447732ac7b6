#pragma once

#include "platform/x11/BackendOnly.h"

#include <optional>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/Desktop.h"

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

// The frame the window manager will put round `window`, one of the
// program's own top-level windows before it is mapped: EWMH's
// _NET_REQUEST_FRAME_EXTENTS, answered by _NET_FRAME_EXTENTS on the window.
// Nothing when the manager does not list the request as supported, or has
// not answered within `limitMs`.
std::optional<FrameExtents> RequestFrameExtents(XcbConnection& connection, HWND window, int limitMs);

// The same in two steps, so that the window manager answers while the
// program goes on: AskFrameExtents sends the request (false when the manager
// does not list it as supported, or the window is gone), AwaitFrameExtents
// then waits for the answer, up to `limitMs` from its call. Events on the
// connection in between are dropped by the wait.
bool AskFrameExtents(XcbConnection& connection, HWND window);
std::optional<FrameExtents> AwaitFrameExtents(XcbConnection& connection, HWND window, int limitMs);

}  // namespace vitrine
