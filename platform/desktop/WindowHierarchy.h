#pragma once

#include <cstddef>
#include <string>

#include "platform/base/WindowHandle.h"

namespace vitrine {

constexpr unsigned GW_HWNDFIRST = 0;
constexpr unsigned GW_HWNDNEXT = 2;

// The window-system queries the window walk is written against. Order is the
// window system's Z order, topmost first, at every level.
//
// A window that no longer exists has an empty text, is not shown and has no
// child. Its next window is the one below it at its level when the
// hierarchy still knows the level's order (a snapshot does), else 0: a
// window that vanishes must not hide the live windows below it. No call
// reports an error.
class WindowHierarchy {
 public:
  virtual ~WindowHierarchy() = default;

  // GW_HWNDFIRST: the topmost top-level window of the screen `window` is on
  // (the default screen for 0). GW_HWNDNEXT: the next window below `window`
  // at its level. 0 when there is none.
  virtual HWND GetWindow(HWND window, unsigned command) = 0;

  // The topmost child of `parent` (childAfter 0), or the child below
  // `childAfter`; 0 when there is none.
  virtual HWND FindWindowExA(HWND parent, HWND childAfter) = 0;

  // Replaces `text` with the window's text in UTF-8, cut to at most
  // maxCount - 1 characters (maxCount counts the terminating null, as on the
  // original platform) and never inside a UTF-8 sequence. Returns the number
  // of characters.
  virtual int GetWindowTextA(HWND window, std::string& text, int maxCount) = 0;

  // True when the window and all its ancestors are shown.
  virtual bool IsWindowVisible(HWND window) = 0;

  // How many windows the hierarchy holds, where it knows without asking
  // the window system (a snapshot); 0 otherwise. A hint for the storage of
  // a walk, which lists at most that many.
  virtual std::size_t WindowCountHint() { return 0; }

  // The desktop's own name for `window`, shown in place of the handle's
  // numbers where those mean nothing to a person (a short id such as
  // "{1a2b3c4d}"); empty where the number is the window's name, as on X11.
  virtual std::string HandleName(HWND window) {
    (void)window;
    return {};
  }
};

}  // namespace vitrine
