#pragma once

#include <memory>
#include <vector>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/DesktopWatch.h"
#include "platform/desktop/WindowHierarchy.h"
#include "platform/desktop/WindowPick.h"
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

  // Starts picking a window on the screen `applicationWindow` is on; see
  // WindowPick. `listed` says which windows the outline may stop at. Null
  // when this desktop offers no pick.
  virtual std::unique_ptr<WindowPick> BeginPick(HWND applicationWindow, ListedRule listed) {
    (void)applicationWindow;
    (void)listed;
    return nullptr;
  }

  // WM_CLASS and _NET_WM_PID of each window, in the order asked; a window
  // that vanished gives an empty identity. One batch of requests for all.
  virtual std::vector<WindowIdentity> ReadIdentities(const std::vector<HWND>& windows) {
    return std::vector<WindowIdentity>(windows.size());
  }

  // Starts listening to the windows of the screen `applicationWindow` is
  // on; see DesktopWatch. Null when this desktop cannot tell.
  virtual std::unique_ptr<DesktopWatch> WatchDesktop(HWND applicationWindow) {
    (void)applicationWindow;
    return nullptr;
  }

  // The details of one window, read in one batch; `exists` false when it
  // is gone.
  virtual WindowDetails ReadDetails(HWND window) {
    WindowDetails details;
    details.window = window;
    return details;
  }
};

}  // namespace vitrine
