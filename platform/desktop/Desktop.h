#pragma once

#include <memory>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/WindowHierarchy.h"
#include "platform/desktop/WindowPictures.h"

namespace vitrine {

// Everything the program asks of the desktop it runs on: its windows, their
// pictures, its clipboard, what the window manager is told about the
// program's own windows. Made once at program start (by the window system's backend) and
// handed to the main window; no window class decides which desktop it talks
// to.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // A fresh look at the window hierarchy of the screen `applicationWindow`
  // is on (the default screen for 0). Never fails: a desktop that cannot be
  // read gives an empty hierarchy.
  virtual std::unique_ptr<WindowHierarchy> CaptureHierarchy(HWND applicationWindow) = 0;

  // Reads the hierarchy of the default screen ahead of the next
  // CaptureHierarchy, while the program does other work: the first call
  // sends the first requests, each further call reads the replies that
  // have come and sends the next ones, and CaptureHierarchy reads the rest.
  // What was read ahead stands for the windows that were there then; the
  // root's children are read afresh, so windows made since (the program's
  // own among them) are in the snapshot, those gone are not. For the first
  // tree at start-up; a desktop that cannot read ahead does nothing.
  virtual void PrepareHierarchy() {}

  // Client-area pictures of the desktop's windows; lives as long as the
  // desktop.
  virtual WindowPictures& Pictures() = 0;

  // The desktop's clipboard; lives as long as the desktop.
  virtual Clipboard& SystemClipboard() = 0;

  // Tells the window manager that `window`, a top-level window of the
  // program's own, never takes the keyboard focus: no input hint and no
  // offer to take the focus itself. Presses on it still reach it; the
  // window that had the focus keeps it and stays the active window. Done
  // when this returns; a window that vanished is left alone.
  virtual void RefuseFocus(HWND window) = 0;

  // Keeps `window`, a top-level window of the program's own, above the
  // windows of all programs, or lets it be covered again. Done when this
  // returns; a window that vanished is left alone.
  virtual void SetStaysAbove(HWND window, bool above) = 0;
};

}  // namespace vitrine
