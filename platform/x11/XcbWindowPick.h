#pragma once

#include "platform/x11/BackendOnly.h"

#include <memory>

#include "platform/desktop/WindowPick.h"
#include "platform/x11/XcbConnection.h"

namespace vitrine {

// Starts a pick on the screen of `applicationWindow` (the default screen for
// 0) over `connection`, which must outlive the pick. The pick reads the
// connection's events while it runs: nothing else may wait for events on it
// meanwhile. Never null; a pick whose pointer grab was refused starts as
// Failed, holding nothing.
std::unique_ptr<WindowPick> BeginXcbPick(XcbConnection& connection, HWND applicationWindow, ListedRule listed = {});

}  // namespace vitrine
