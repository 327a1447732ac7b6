#pragma once

#include "platform/x11/BackendOnly.h"

#include <memory>
#include <string>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowEvents.h"

namespace vitrine {

// Watches `window` on `displayName` (DISPLAY when empty) on a connection of
// its own, so its events meet no other reader and the program's own
// connection (its tree, its grabs) is untouched. Null when no server
// answers; a window that does not exist gives a watch whose first event
// ends it.
std::unique_ptr<WindowEventWatch> WatchXcbWindowEvents(const std::string& displayName, HWND window,
                                                       bool includeChildren);

}  // namespace vitrine
