#pragma once

#include "platform/x11/BackendOnly.h"

#include <vector>

#include "platform/desktop/WindowFacts.h"
#include "platform/x11/XcbConnection.h"

namespace vitrine {

// WM_CLASS and _NET_WM_PID of each window, in the order given; every request
// out before the first reply is read. A vanished window gives an empty
// identity.
std::vector<WindowIdentity> ReadWindowIdentities(XcbConnection& connection, const std::vector<HWND>& windows);

// What the X tools tell of `window`, from one batch of requests. A frame
// nested deeper than the root's child costs one more round trip a level.
WindowDetails ReadWindowDetails(XcbConnection& connection, HWND window);

}  // namespace vitrine
