#pragma once

#include <memory>
#include <vector>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowFacts.h"
#include "platform/desktop/WindowHierarchy.h"

namespace vitrine {

// The desktop's windows: their hierarchy and what is known of each. Every
// desktop has its windows, so this role is never absent; a desktop that
// cannot read them answers as one without windows.
class WindowSource {
 public:
  virtual ~WindowSource() = default;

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
  // read ahead; false at once from a desktop that cannot read ahead.
  virtual bool PrepareHierarchy() = 0;

  // WM_CLASS and _NET_WM_PID of each window, in the order asked; a window
  // that vanished gives an empty identity. One batch of requests for all.
  virtual std::vector<WindowIdentity> ReadIdentities(const std::vector<HWND>& windows) = 0;

  // The details of one window, read in one batch; `exists` false when it
  // is gone.
  virtual WindowDetails ReadDetails(HWND window) = 0;

  // Whether `window` exists now.
  virtual bool WindowExists(HWND window) = 0;
  // Whether `window` and all its ancestors are mapped.
  virtual bool WindowShown(HWND window) = 0;
  // The window the desktop calls active; 0 when it names none.
  virtual HWND ActiveWindow() = 0;
  // The root window of the default screen, the whole screen's picture; 0
  // when this desktop has none.
  virtual HWND RootWindow() = 0;
  // The outermost window holding `window` below the screen's root: the
  // window manager's frame around a client, else the window itself; 0 when
  // it does not exist.
  virtual HWND OutermostWindow(HWND window) = 0;
  // The screen's resolution in dots per inch; 0 when unknown.
  virtual double ScreenDotsPerInch() = 0;
};

}  // namespace vitrine
