#pragma once

#include "platform/x11/BackendOnly.h"

#include <xcb/xcb.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/desktop/WindowHierarchy.h"

namespace vitrine {

// One window as the desktop watch knows it.
struct HeardWindow {
  xcb_window_t parent = XCB_WINDOW_NONE;
  std::vector<xcb_window_t> children;  // bottom first, as the server lists them
  bool mapped = false;
  bool clientState = false;  // carries WM_STATE
  std::string text;
};

// Every window in one of them has a record, its parent's; the root has no
// parent.
using HeardWindows = std::unordered_map<xcb_window_t, HeardWindow>;

// The walk's view of the heard windows, with the same top level as a
// snapshot's (XcbWindowHierarchy): each frame replaced by the client inside
// it, the frame's own windows not there. Made once a walk: what it learns
// on the way (shown states, places among siblings) it keeps, so a walk
// costs the windows it visits once each, however deep or wide the desktop.
// Valid while `windows` is unchanged.
class HeardHierarchy final : public WindowHierarchy {
 public:
  HeardHierarchy(const HeardWindows& windows, xcb_window_t root);

  HWND GetWindow(HWND window, unsigned command) override;
  HWND FindWindowExA(HWND parent, HWND childAfter) override;
  int GetWindowTextA(HWND window, std::string& text, int maxCount) override;
  bool IsWindowVisible(HWND window) override;

 private:
  const HeardWindow* Find(HWND window) const;
  xcb_window_t ClientIn(xcb_window_t frame) const;
  void HideFrame(xcb_window_t frame, xcb_window_t client);

  const HeardWindows& windows_;
  xcb_window_t root_;
  std::vector<xcb_window_t> top_;  // topmost first
  std::unordered_map<xcb_window_t, std::size_t> topIndex_;
  std::unordered_set<xcb_window_t> hidden_;
  // Where a child handed out last stands in its parent's list, so the next
  // sibling is found without a search.
  std::unordered_map<xcb_window_t, std::size_t> place_;
  // Shown states found so far, each window's worked out from its parent's.
  std::unordered_map<xcb_window_t, bool> shown_;
};

}  // namespace vitrine
