#include "tests/support/FakeDesktop.h"

#include <stdexcept>

#include "platform/base/Utf8.h"

namespace vitrine {

HWND FakeDesktop::Add(HWND parent, std::string text, bool mapped, HWND handle) {
  if (handle == 0) {
    while (windows_.count(nextHandle_) != 0) ++nextHandle_;
    handle = nextHandle_++;
  }
  if (windows_.count(handle) != 0) throw std::invalid_argument("FakeDesktop: handle in use");
  Window window;
  window.parent = parent;
  window.text = std::move(text);
  std::vector<HWND>* siblings = &topLevel_;
  bool parentViewable = true;
  if (parent != 0) {
    auto it = windows_.find(parent);
    if (it == windows_.end()) throw std::invalid_argument("FakeDesktop: no such parent");
    siblings = &it->second.children;
    parentViewable = it->second.viewable;
  }
  window.viewable = mapped && parentViewable;
  window.index = siblings->size();
  siblings->push_back(handle);
  windows_.emplace(handle, std::move(window));
  return handle;
}

void FakeDesktop::Destroy(HWND window) {
  const Window* w = Find(window);
  if (w == nullptr) return;
  std::vector<HWND>& siblings = w->parent == 0 ? topLevel_ : windows_.at(w->parent).children;
  siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(w->index));
  for (std::size_t i = w->index; i < siblings.size(); ++i) windows_.at(siblings[i]).index = i;
  std::vector<HWND> pending{window};
  while (!pending.empty()) {
    const HWND h = pending.back();
    pending.pop_back();
    auto it = windows_.find(h);
    pending.insert(pending.end(), it->second.children.begin(), it->second.children.end());
    windows_.erase(it);
  }
}

const FakeDesktop::Window* FakeDesktop::Find(HWND window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

HWND FakeDesktop::GetWindow(HWND window, unsigned command) {
  if (command == GW_HWNDFIRST) return topLevel_.empty() ? 0 : topLevel_.front();
  if (command != GW_HWNDNEXT) return 0;
  const Window* w = Find(window);
  if (w == nullptr) return 0;
  const std::vector<HWND>& siblings = w->parent == 0 ? topLevel_ : windows_.at(w->parent).children;
  return w->index + 1 < siblings.size() ? siblings[w->index + 1] : 0;
}

HWND FakeDesktop::FindWindowExA(HWND parent, HWND childAfter) {
  if (childAfter != 0) return GetWindow(childAfter, GW_HWNDNEXT);
  const Window* w = Find(parent);
  return w == nullptr || w->children.empty() ? 0 : w->children.front();
}

int FakeDesktop::GetWindowTextA(HWND window, std::string& text, int maxCount) {
  const Window* w = Find(window);
  text = w == nullptr || maxCount <= 0 ? std::string() : SanitizeUtf8(w->text, maxCount - 1);
  return Utf8Length(text);
}

bool FakeDesktop::IsWindowVisible(HWND window) {
  const Window* w = Find(window);
  return w != nullptr && w->viewable;
}

HWND FakeDesktop::Parent(HWND window) const {
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->parent;
}

namespace {

// A look at the fake desktop as it is now: its windows do not stand still
// for a snapshot, which no rule table here needs.
class FakeLook final : public WindowHierarchy {
 public:
  explicit FakeLook(FakeDesktop& windows) : windows_(windows) {}
  HWND GetWindow(HWND window, unsigned command) override { return windows_.GetWindow(window, command); }
  HWND FindWindowExA(HWND parent, HWND childAfter) override { return windows_.FindWindowExA(parent, childAfter); }
  int GetWindowTextA(HWND window, std::string& text, int maxCount) override {
    return windows_.GetWindowTextA(window, text, maxCount);
  }
  bool IsWindowVisible(HWND window) override { return windows_.IsWindowVisible(window); }

 private:
  FakeDesktop& windows_;
};

}  // namespace

std::unique_ptr<WindowHierarchy> FakeWindowSource::CaptureHierarchy(HWND) {
  return std::make_unique<FakeLook>(windows_);
}

WindowDetails FakeWindowSource::ReadDetails(HWND window) {
  WindowDetails details;
  details.window = window;
  details.exists = windows_.Exists(window);
  if (!details.exists) return details;
  windows_.GetWindowTextA(window, details.title, 1 << 20);
  details.parent = windows_.Parent(window);
  for (HWND child = windows_.FindWindowExA(window, 0); child != 0; child = windows_.GetWindow(child, GW_HWNDNEXT)) {
    ++details.children;
  }
  details.mapState =
      windows_.IsWindowVisible(window) ? WindowDetails::MapState::Viewable : WindowDetails::MapState::Unmapped;
  return details;
}

HWND FakeWindowSource::OutermostWindow(HWND window) {
  if (!windows_.Exists(window)) return 0;
  while (windows_.Parent(window) != 0) window = windows_.Parent(window);
  return window;
}

}  // namespace vitrine
