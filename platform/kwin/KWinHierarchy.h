#pragma once

// The windows of a Plasma Wayland session as one hierarchy: KWin's native
// Wayland windows as top-level windows without children, and Xwayland's X
// windows, each with its children, as the X server has them. The top level
// is in KWin's stacking order, topmost first.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop/WindowHierarchy.h"
#include "platform/kwin/KWinWindows.h"

namespace vitrine::kwin {

// The handles native windows go by. They start above every X window id (the
// X protocol keeps an id's top three bits zero), so the X11 side never uses
// one; each window keeps its handle for the session.
class NativeHandles {
 public:
  static constexpr HWND kFirst = 0xE0000000;
  static bool IsNative(HWND window) { return window >= kFirst; }

  // The handle of the window KWin calls `internalId`, given it now if new.
  HWND For(const std::string& internalId);
  // KWin's id of a handle given out; empty for any other.
  std::string IdOf(HWND window) const;

 private:
  std::unordered_map<std::string, HWND> handles_;
  std::vector<std::string> ids_;  // by handle - kFirst
};

class KWinHierarchy final : public WindowHierarchy {
 public:
  // `x11` is Xwayland's hierarchy (null when there is no Xwayland);
  // `windows` KWin's list, whose native windows become top-level windows
  // with handles from `handles`. Each X top-level window that holds a window
  // KWin lists (the client itself or KWin's frame around it) takes its place
  // in KWin's stacking order; the others keep their place among the X ones.
  KWinHierarchy(std::unique_ptr<WindowHierarchy> x11, const std::vector<KWinWindow>& windows, NativeHandles& handles);

  HWND GetWindow(HWND window, unsigned command) override;
  HWND FindWindowExA(HWND parent, HWND childAfter) override;
  int GetWindowTextA(HWND window, std::string& text, int maxCount) override;
  bool IsWindowVisible(HWND window) override;
  std::string HandleName(HWND window) override;

  // KWin's window behind a native handle, null for an X window.
  const KWinWindow* Native(HWND window) const;

 private:
  std::unique_ptr<WindowHierarchy> x11_;
  std::vector<HWND> top_;
  std::unordered_map<HWND, std::size_t> topIndex_;
  std::unordered_map<HWND, KWinWindow> natives_;
};

}  // namespace vitrine::kwin
