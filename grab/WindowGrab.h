#pragma once

#include "platform/base/Bitmap32.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/Desktop.h"

namespace vitrine {

// Why grabbing one window gave no picture.
enum class WindowGrabFailure {
  None,
  NoSuchWindow,  // no window of that handle exists
  NoClientArea,  // zero size, or minimised
  NotShown,      // not mapped, or inside a window that is not
  WentAway,      // destroyed while its pixels were read
  Changed,       // resized, unmapped or hidden while its pixels were read
};

struct WindowGrabResult {
  Bitmap32 picture;  // empty on a failure
  // The fourth byte of `picture` is the window's own alpha (depth 32).
  bool ownAlpha = false;
  WindowGrabFailure failure = WindowGrabFailure::None;
};

// Copies `window`'s client area pixel for pixel, as the Grab command does,
// without an image view, and says why when there is no picture.
WindowGrabResult GrabWindowPicture(Desktop& desktop, HWND window);

}  // namespace vitrine
