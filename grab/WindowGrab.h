#pragma once

#include "platform/base/WindowHandle.h"
#include "platform/desktop/Desktop.h"

namespace vitrine {

// Copies `window`'s client area pixel for pixel, as the Grab command does,
// without an image view, and says why when there is no picture.
WindowGrabResult GrabWindowPicture(Desktop& desktop, HWND window);

}  // namespace vitrine
