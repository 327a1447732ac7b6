#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/DesktopWatch.h"
#include "platform/desktop/WindowEvents.h"
#include "platform/desktop/WindowHierarchy.h"
#include "platform/desktop/WindowPick.h"
#include "platform/desktop/WindowPictures.h"
#include "platform/desktop/WindowProperties.h"

namespace vitrine {

// The widths of the frame the window manager puts round a top-level
// window, in screen pixels.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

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
  // tree at start-up: once a capture has taken it (or any capture has
  // been made), further calls do nothing. True while something is left to
  // read ahead; a desktop that cannot read ahead does nothing.
  virtual bool PrepareHierarchy() { return false; }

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

  // The frame the window manager will put round `window`, a top-level
  // window of the program's own that is not shown yet, so that the window
  // can be placed by its outer edges before it appears. Nothing when the
  // window manager does not tell ahead (or there is none).
  virtual std::optional<FrameExtents> RequestFrameExtents(HWND window) {
    (void)window;
    return std::nullopt;
  }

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

  // Starts watching the properties of `window` and of `frame` (0: none);
  // see PropertyWatch. Null when this desktop cannot read them.
  virtual std::unique_ptr<PropertyWatch> WatchProperties(HWND window, HWND frame) {
    (void)window;
    (void)frame;
    return nullptr;
  }

  // Starts watching the events of `window` (with `includeChildren`, the
  // structure events of every window below it too); see WindowEventWatch.
  // Null when this desktop cannot tell.
  virtual std::unique_ptr<WindowEventWatch> WatchWindowEvents(HWND window, bool includeChildren) {
    (void)window;
    (void)includeChildren;
    return nullptr;
  }

  // The details of one window, read in one batch; `exists` false when it
  // is gone.
  virtual WindowDetails ReadDetails(HWND window) {
    WindowDetails details;
    details.window = window;
    return details;
  }

  // For the command line and the files that record a resolution; a desktop
  // that cannot tell answers as one without such windows.

  // Whether `window` exists now.
  virtual bool WindowExists(HWND window) { return window != 0; }
  // Whether `window` and all its ancestors are mapped.
  virtual bool WindowShown(HWND window) { return window != 0; }
  // The window the desktop calls active; 0 when it names none.
  virtual HWND ActiveWindow() { return 0; }
  // The root window of the default screen, the whole screen's picture; 0
  // when this desktop has none.
  virtual HWND RootWindow() { return 0; }
  // The outermost window holding `window` below the screen's root: the
  // window manager's frame around a client, else the window itself; 0 when
  // it does not exist.
  virtual HWND OutermostWindow(HWND window) { return window; }
  // The screen's resolution in dots per inch; 0 when unknown.
  virtual double ScreenDotsPerInch() { return 0; }
  // Readies the pictures for a grab of `window` that follows at once. A
  // desktop that starts keeping a window's own pixels only now (a grab from
  // the command line, of a window not wholly in view) waits here,
  // boundedly, for the window's program to draw what that has just shown
  // of it; otherwise nothing to do. `uncovered`: something over the window
  // went away just now (a pick's outline), so its program may still be
  // redrawing there. False when the program drew nothing of it in time: the
  // grab then copies what the window holds.
  virtual bool PrepareToGrab(HWND window, bool uncovered) {
    static_cast<void>(window);
    static_cast<void>(uncovered);
    return true;
  }
  // Runs a whole pick on the screen for a program without an event loop
  // (the command line) and waits for its end; none when it was cancelled,
  // failed, or this desktop cannot pick.
  virtual std::optional<PickedWindow> PickWindow() { return std::nullopt; }
};

}  // namespace vitrine
