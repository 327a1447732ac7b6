#pragma once

#include <memory>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/WindowHierarchy.h"
#include "platform/desktop/WindowPictures.h"

namespace vitrine {

// Everything the program asks of the desktop it runs on: its windows, their
// pictures, its clipboard. Made once at program start (by the window system's backend) and
// handed to the main window; no window class decides which desktop it talks
// to.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // A fresh look at the window hierarchy of the screen `applicationWindow`
  // is on (the default screen for 0). Never fails: a desktop that cannot be
  // read gives an empty hierarchy.
  virtual std::unique_ptr<WindowHierarchy> CaptureHierarchy(HWND applicationWindow) = 0;

  // Client-area pictures of the desktop's windows; lives as long as the
  // desktop.
  virtual WindowPictures& Pictures() = 0;

  // The desktop's clipboard; lives as long as the desktop.
  virtual Clipboard& SystemClipboard() = 0;
};

}  // namespace vitrine
