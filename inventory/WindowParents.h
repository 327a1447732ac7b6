#pragma once

#include <unordered_map>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowHierarchy.h"

namespace vitrine {

// Each window of the hierarchy below the screen of `applicationWindow` (the
// default screen for 0) with its parent in that hierarchy: 0 for a
// top-level window, so that a client inside the window manager's frame
// counts as the root's. The tree places a child of an unlisted window under
// the nearest listed row before it, which is no ancestor of it; this is the
// window system's own answer. Walked without recursion.
std::unordered_map<HWND, HWND> WindowParents(WindowHierarchy& windows, HWND applicationWindow);

}  // namespace vitrine
