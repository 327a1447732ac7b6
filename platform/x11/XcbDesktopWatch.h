#pragma once

#include "platform/x11/BackendOnly.h"

#include <memory>
#include <string>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/DesktopWatch.h"

namespace vitrine {

// Watches the desktop of `displayName` (DISPLAY when empty) on a connection
// of its own, so that its events meet no other reader, and stops when
// destroyed. It reads every window once at the start and then keeps its
// own copy of the hierarchy from what the server tells (creation,
// destruction, mapping, stacking, reparenting, names, WM_STATE): what an
// event sets is taken as told, and a window whose children changed has
// its list read again, so a change costs the windows it touches and a walk
// asks the server nothing. Null when no server answers.
std::unique_ptr<DesktopWatch> WatchXcbDesktop(const std::string& displayName, HWND applicationWindow);

}  // namespace vitrine
