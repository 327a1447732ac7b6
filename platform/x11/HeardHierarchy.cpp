#include "platform/x11/HeardHierarchy.h"

#include <algorithm>

#include "platform/base/Utf8.h"

namespace vitrine {

HeardHierarchy::HeardHierarchy(const HeardWindows& windows, xcb_window_t root) : windows_(windows), root_(root) {
  const auto it = windows.find(root);
  if (it == windows.end()) return;
  const std::vector<xcb_window_t>& tops = it->second.children;
  for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
    const HeardWindow& frame = windows.at(*top);
    xcb_window_t client = frame.clientState ? *top : ClientIn(*top);
    if (client == XCB_WINDOW_NONE) {
      client = *top;
    } else if (client != *top) {
      HideFrame(*top, client);
    }
    topIndex_.emplace(client, top_.size());
    top_.push_back(client);
  }
}

HWND HeardHierarchy::GetWindow(HWND window, unsigned command) {
  if (command == GW_HWNDFIRST) return top_.empty() ? 0 : top_.front();
  if (command != GW_HWNDNEXT) return 0;
  if (const auto it = topIndex_.find(window); it != topIndex_.end()) {
    return it->second + 1 < top_.size() ? top_[it->second + 1] : 0;
  }
  const HeardWindow* heard = Find(window);
  if (heard == nullptr) return 0;
  const HeardWindow* parent = Find(heard->parent);
  if (parent == nullptr) return 0;
  // Children are kept bottom first: the one below comes before.
  const auto& siblings = parent->children;
  std::size_t at = siblings.size();
  if (const auto known = place_.find(window);
      known != place_.end() && known->second < siblings.size() && siblings[known->second] == window) {
    at = known->second;
  } else {
    at = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), window) - siblings.begin());
  }
  if (at == siblings.size() || at == 0) return 0;
  const xcb_window_t below = siblings[at - 1];
  place_[below] = at - 1;
  return below;
}

HWND HeardHierarchy::FindWindowExA(HWND parent, HWND childAfter) {
  if (childAfter != 0) return GetWindow(childAfter, GW_HWNDNEXT);
  const HeardWindow* heard = Find(parent);
  if (heard == nullptr || heard->children.empty()) return 0;
  place_[heard->children.back()] = heard->children.size() - 1;
  return heard->children.back();
}

int HeardHierarchy::GetWindowTextA(HWND window, std::string& text, int maxCount) {
  const HeardWindow* heard = Find(window);
  if (heard == nullptr || maxCount <= 0) {
    text.clear();
    return 0;
  }
  text = SanitizeUtf8(heard->text, maxCount - 1);
  return Utf8Length(text);
}

bool HeardHierarchy::IsWindowVisible(HWND window) {
  if (Find(window) == nullptr) return false;
  // Shown when it and every window above it are mapped; through the frame
  // too, which is not in the walk's hierarchy, yet whose map state counts.
  // Climbs only to the nearest window already worked out.
  std::vector<xcb_window_t> path;
  bool shown = false;
  for (xcb_window_t at = static_cast<xcb_window_t>(window);;) {
    if (const auto known = shown_.find(at); known != shown_.end()) {
      shown = known->second;
      break;
    }
    const auto it = windows_.find(at);
    if (it == windows_.end()) break;
    path.push_back(at);
    if (!it->second.mapped) break;
    if (it->second.parent == XCB_WINDOW_NONE) {
      shown = at == root_;
      break;
    }
    at = it->second.parent;
  }
  for (const xcb_window_t on : path) shown_.emplace(on, shown);
  return shown;
}

const HeardWindow* HeardHierarchy::Find(HWND window) const {
  if (hidden_.contains(window)) return nullptr;
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

// The ICCCM's search, as the snapshot makes it: a window's children first,
// the bottom one with WM_STATE winning, then the bottom child's subtree
// first.
xcb_window_t HeardHierarchy::ClientIn(xcb_window_t frame) const {
  std::vector<xcb_window_t> pending{frame};
  while (!pending.empty()) {
    const xcb_window_t window = pending.back();
    pending.pop_back();
    xcb_window_t found = XCB_WINDOW_NONE;
    const auto& children = windows_.at(window).children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (windows_.at(*child).clientState) found = *child;
      pending.push_back(*child);
    }
    if (found != XCB_WINDOW_NONE) return found;
  }
  return XCB_WINDOW_NONE;
}

void HeardHierarchy::HideFrame(xcb_window_t frame, xcb_window_t client) {
  std::vector<xcb_window_t> pending{frame};
  while (!pending.empty()) {
    const xcb_window_t window = pending.back();
    pending.pop_back();
    hidden_.insert(window);
    for (const xcb_window_t child : windows_.at(window).children) {
      if (child != client) pending.push_back(child);
    }
  }
}

}  // namespace vitrine
